# The statfeed program on top of the sinks: the command line, the sources and the feed, the
# decoding core behind one seam, and main.
add_library(statfeed_program STATIC
  options.cpp
  sources.cpp
  progress.cpp
  feed.cpp
  run_sinks.cpp
  program.cpp
)
target_link_libraries(statfeed_program PUBLIC statfeed_sinks statfeed_web station_core)

add_executable(statfeed_program_tests
  options_test.cpp
  sources_test.cpp
  progress_test.cpp
)
target_link_libraries(statfeed_program_tests PRIVATE statfeed_program statfeed_test_support
                                                     GTest::gtest_main)
gtest_discover_tests(statfeed_program_tests)
