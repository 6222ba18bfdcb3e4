# statfeed's events: limit events, the link's health, the events file and the hook program.
add_library(statfeed_events STATIC
  event_text.cpp
  limit_watch.cpp
  hook_runner.cpp
  hook_sink.cpp
  link_health.cpp
  event_options.cpp
  event_sinks.cpp
)
target_include_directories(statfeed_events PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(statfeed_events PUBLIC statfeed_sinks station_core platform_spawn)
target_link_libraries(statfeed_program PUBLIC statfeed_events)

add_executable(statfeed_event_tests
  event_text_test.cpp
  event_points_test.cpp
  limit_watch_test.cpp
  hook_test.cpp
  link_health_test.cpp
  event_options_test.cpp
  event_sinks_test.cpp
)
target_link_libraries(statfeed_event_tests PRIVATE statfeed_events statfeed_test_support
                                                   GTest::gtest_main)
gtest_discover_tests(statfeed_event_tests)

# Against a real influxd.
add_executable(statfeed_event_server_tests influxd_events_test.cpp)
target_link_libraries(statfeed_event_server_tests PRIVATE statfeed_events statfeed_test_support
                                                          GTest::gtest_main)
gtest_discover_tests(statfeed_event_server_tests PROPERTIES TIMEOUT 300)
target_sources(statfeed_program_tests PRIVATE options_events_test.cpp)

# The binary's events on captures of the tests' own.
add_executable(statfeed_event_e2e_tests program_events_test.cpp)
target_link_libraries(statfeed_event_e2e_tests PRIVATE statfeed_test_support GTest::gtest_main)
target_compile_definitions(statfeed_event_e2e_tests PRIVATE
  STATFEED_BINARY="$<TARGET_FILE:statfeed>")
add_dependencies(statfeed_event_e2e_tests statfeed)
gtest_discover_tests(statfeed_event_e2e_tests PROPERTIES TIMEOUT 300)
