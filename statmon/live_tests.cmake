# Live reception against the PC model, driven event by event by the test, its status texts,
# and the rule of its capture's syncs.
target_sources(statmon_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/live_test.cpp
                                     ${CMAKE_CURRENT_LIST_DIR}/link_report_test.cpp
                                     ${CMAKE_CURRENT_LIST_DIR}/capture_sync_test.cpp)
