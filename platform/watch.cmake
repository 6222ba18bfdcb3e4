# Reading captures as they grow: files read at offsets, inotify, and the stop signals as
# events. In a test binary of its own, since it blocks SIGINT and SIGTERM for good.
target_sources(statmon_platform PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/read_only_file.cpp
  ${CMAKE_CURRENT_LIST_DIR}/file_watch.cpp
  ${CMAKE_CURRENT_LIST_DIR}/stop_signals.cpp
)
add_executable(platform_watch_tests ${CMAKE_CURRENT_LIST_DIR}/file_watch_test.cpp)
target_link_libraries(platform_watch_tests PRIVATE statmon_platform GTest::gtest_main)
gtest_discover_tests(platform_watch_tests)
