# Live reception, the serial ports it opens, what its status line says of the link, and when
# its capture goes to the disk.
target_sources(statmon_core PRIVATE ${CMAKE_CURRENT_LIST_DIR}/live.cpp
                                    ${CMAKE_CURRENT_LIST_DIR}/link_report.cpp
                                    ${CMAKE_CURRENT_LIST_DIR}/capture_sync.cpp)
