# The UART driver.
target_sources(statmon_core PRIVATE ${CMAKE_CURRENT_LIST_DIR}/serial.cpp)
