# Live reception against the PC model, driven event by event by the test, and its status texts.
target_sources(statmon_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/live_test.cpp
                                     ${CMAKE_CURRENT_LIST_DIR}/link_report_test.cpp)
