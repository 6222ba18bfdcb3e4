# Programs started as children: the hook that statfeed runs for each event.
add_library(platform_spawn STATIC child_process.cpp)
target_include_directories(platform_spawn PUBLIC ${PROJECT_SOURCE_DIR})

add_executable(platform_spawn_tests child_process_test.cpp)
target_link_libraries(platform_spawn_tests PRIVATE platform_spawn GTest::gtest_main)
gtest_discover_tests(platform_spawn_tests)
