# Live reception, the serial ports it opens, and what its status line says of the link.
target_sources(statmon_core PRIVATE ${CMAKE_CURRENT_LIST_DIR}/live.cpp
                                    ${CMAKE_CURRENT_LIST_DIR}/link_report.cpp)
