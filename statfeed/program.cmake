# The statfeed program on top of the sinks: the command line, the sources and the feed, the
# decoding core behind one seam, and main.
add_library(statfeed_program STATIC
  options.cpp
  sources.cpp
  progress.cpp
  core_capture_reader.cpp
  run_tables.cpp
  capture_decoder.cpp
  feed.cpp
  run_sinks.cpp
  daily_rotation.cpp
  received_captures.cpp
  unsent_captures.cpp
  capture_file.cpp
  tnc_reception.cpp
  link_news.cpp
  program.cpp
)
target_link_libraries(statfeed_program PUBLIC statfeed_sinks statfeed_web station_core
                                              station_reception)

add_executable(statfeed main.cpp)
target_link_libraries(statfeed PRIVATE statfeed_program)

add_executable(statfeed_program_tests
  options_test.cpp
  sources_test.cpp
  progress_test.cpp
  run_tables_test.cpp
  capture_decoder_test.cpp
  link_news_test.cpp
)
target_link_libraries(statfeed_program_tests PRIVATE statfeed_program statfeed_test_support
                                                     GTest::gtest_main)
gtest_discover_tests(statfeed_program_tests)

# Captures, tables and the program as a process, for the tests of the program.
target_sources(statfeed_test_support PRIVATE capture_fixture.cpp program_process.cpp)
target_link_libraries(statfeed_test_support PUBLIC station_core)

# The binary on captures of the tests' own, and against a real influxd while it is killed.
add_executable(statfeed_e2e_tests program_test.cpp program_kill_test.cpp)
target_link_libraries(statfeed_e2e_tests PRIVATE statfeed_test_support GTest::gtest_main)
target_compile_definitions(statfeed_e2e_tests PRIVATE STATFEED_BINARY="$<TARGET_FILE:statfeed>")
add_dependencies(statfeed_e2e_tests statfeed)
gtest_discover_tests(statfeed_e2e_tests PROPERTIES TIMEOUT 300)
