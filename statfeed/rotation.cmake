# Reception's captures: their names on the command line, the daily change, and the feed that
# follows them from one to the next.
add_executable(statfeed_rotation_tests
  capture_options_test.cpp
  daily_rotation_test.cpp
  received_sources_test.cpp
  unsent_captures_test.cpp
)
target_link_libraries(statfeed_rotation_tests PRIVATE statfeed_program statfeed_test_support
                                                      GTest::gtest_main)
gtest_discover_tests(statfeed_rotation_tests)

# The change over midnight in the process, with a test clock, against a real pty.
add_executable(statfeed_tnc_rotation_tests tnc_rotation_test.cpp)
target_link_libraries(statfeed_tnc_rotation_tests PRIVATE statfeed_program statfeed_test_support
                                                          serial_test_support GTest::gtest_main)
gtest_discover_tests(statfeed_tnc_rotation_tests)

# The whole program over midnight in the process, stopped by a signal to the process.
add_executable(statfeed_program_rotation_tests program_rotation_test.cpp)
target_link_libraries(statfeed_program_rotation_tests PRIVATE statfeed_program
                      statfeed_test_support serial_test_support GTest::gtest_main)
gtest_discover_tests(statfeed_program_rotation_tests)
