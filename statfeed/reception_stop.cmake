# What a stop does with the frame in flight: its grace, and the record a restart goes on from.
target_sources(statfeed_program PRIVATE reception_end.cpp stop_grace.cpp)
add_executable(statfeed_stop_tests reception_end_test.cpp stop_grace_test.cpp)
target_link_libraries(statfeed_stop_tests PRIVATE statfeed_program statfeed_test_support
                                                  GTest::gtest_main)
gtest_discover_tests(statfeed_stop_tests)
