# Live reception against the PC model, driven event by event by the test.
target_sources(statmon_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/live_test.cpp)
