# What the terminal renderer draws, as tmux shows it: the terminal probe's screens in a real
# tmux pane, for each kind of terminal the renderer tells apart.
add_executable(screen_e2e_tests ${CMAKE_CURRENT_LIST_DIR}/screen_e2e_test.cpp
                                ${CMAKE_CURRENT_LIST_DIR}/e2e_support.cpp
                                ${PROJECT_SOURCE_DIR}/platform/terminal_test_screen.cpp)
target_include_directories(screen_e2e_tests PRIVATE ${PROJECT_SOURCE_DIR})
target_link_libraries(screen_e2e_tests PRIVATE statmon_platform GTest::gtest_main)
target_compile_definitions(screen_e2e_tests PRIVATE TERMINAL_PROBE="$<TARGET_FILE:terminal_probe>"
                                                   STATMON_BINARY="$<TARGET_FILE:statmon>"
                                                   SAMPLES_DIR="${PROJECT_SOURCE_DIR}/samples")
add_dependencies(screen_e2e_tests terminal_probe)
gtest_discover_tests(screen_e2e_tests)
