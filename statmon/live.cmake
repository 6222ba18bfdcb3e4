# Live reception, and the serial ports it opens.
target_sources(statmon_core PRIVATE ${CMAKE_CURRENT_LIST_DIR}/live.cpp)
