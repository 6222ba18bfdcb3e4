# Reception's captures: their names on the command line, the daily change, and the feed that
# follows them from one to the next.
add_executable(statfeed_rotation_tests
  capture_options_test.cpp
  daily_rotation_test.cpp
  received_sources_test.cpp
)
target_link_libraries(statfeed_rotation_tests PRIVATE statfeed_program statfeed_test_support
                                                      GTest::gtest_main)
gtest_discover_tests(statfeed_rotation_tests)
