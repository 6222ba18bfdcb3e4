# Unit tests of the terminal layer, and end-to-end tests of it in a real pseudo-terminal.
target_sources(platform_tests PRIVATE
  cp437_test.cpp
  key_decoder_test.cpp
  renderer_test.cpp
  terminal_caps_test.cpp
  terminal_test.cpp
  terminal_test_screen.cpp
  terminal_test_screen_test.cpp
  tty_test.cpp
)

# A small program that drives the backend as the monitor does, run by the end-to-end tests.
add_executable(terminal_probe ${PROJECT_SOURCE_DIR}/tests/e2e/terminal_probe.cpp)
target_link_libraries(terminal_probe PRIVATE statmon_platform)
set_target_properties(terminal_probe PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)

add_executable(terminal_e2e_tests
  ${PROJECT_SOURCE_DIR}/tests/e2e/terminal_e2e_test.cpp
  terminal_test_screen.cpp
)
target_link_libraries(terminal_e2e_tests PRIVATE statmon_platform GTest::gtest_main)
target_compile_definitions(terminal_e2e_tests PRIVATE
  TERMINAL_PROBE="$<TARGET_FILE:terminal_probe>")
add_dependencies(terminal_e2e_tests terminal_probe)
gtest_discover_tests(terminal_e2e_tests)
