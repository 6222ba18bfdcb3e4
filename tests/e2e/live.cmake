# Live reception by the real binary in tmux, against a pty or a TCP port on which the test plays
# the TNC, and against the simulator.
# Each test takes a few seconds of real time (the TNC set-up alone takes three), and none
# shares anything with another, so they run in parallel.
add_executable(live_e2e_tests ${CMAKE_CURRENT_LIST_DIR}/live_e2e_test.cpp
                              ${CMAKE_CURRENT_LIST_DIR}/live_links_e2e_test.cpp
                              ${CMAKE_CURRENT_LIST_DIR}/live_tncsim_e2e_test.cpp
                              ${CMAKE_CURRENT_LIST_DIR}/tncsim_support.cpp
                              ${CMAKE_CURRENT_LIST_DIR}/e2e_support.cpp)
target_include_directories(live_e2e_tests PRIVATE ${PROJECT_SOURCE_DIR})
target_link_libraries(live_e2e_tests PRIVATE serial_test_support statmon_platform GTest::gtest_main)
target_compile_definitions(live_e2e_tests PRIVATE STATMON_BINARY="$<TARGET_FILE:statmon>"
                                                SAMPLES_DIR="${PROJECT_SOURCE_DIR}/samples"
                                                TNCSIM_BINARY="$<TARGET_FILE:tncsim>")
add_dependencies(live_e2e_tests statmon tncsim)
gtest_discover_tests(live_e2e_tests)
