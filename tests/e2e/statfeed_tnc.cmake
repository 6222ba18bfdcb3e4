# statfeed's reception from the TNC simulator, on a pty and over TCP, with no terminal.
add_executable(statfeed_tnc_e2e_tests ${CMAKE_CURRENT_LIST_DIR}/statfeed_tnc_e2e_test.cpp
                                      ${CMAKE_CURRENT_LIST_DIR}/tncsim_support.cpp
                                      ${CMAKE_CURRENT_LIST_DIR}/e2e_support.cpp)
target_include_directories(statfeed_tnc_e2e_tests PRIVATE ${PROJECT_SOURCE_DIR})
target_link_libraries(statfeed_tnc_e2e_tests PRIVATE statfeed_test_support serial_test_support
                                                     statmon_platform GTest::gtest_main)
target_compile_definitions(statfeed_tnc_e2e_tests PRIVATE
                           STATFEED_BINARY="$<TARGET_FILE:statfeed>"
                           STATMON_BINARY="$<TARGET_FILE:statmon>"
                           SAMPLES_DIR="${PROJECT_SOURCE_DIR}/samples"
                           TNCSIM_BINARY="$<TARGET_FILE:tncsim>")
add_dependencies(statfeed_tnc_e2e_tests statfeed statmon tncsim)
gtest_discover_tests(statfeed_tnc_e2e_tests)

# A stop in the middle of a frame, and the restart, against a fake TNC on a pty.
add_executable(statfeed_stop_e2e_tests ${CMAKE_CURRENT_LIST_DIR}/statfeed_stop_e2e_test.cpp
                                       ${CMAKE_CURRENT_LIST_DIR}/e2e_support.cpp)
target_include_directories(statfeed_stop_e2e_tests PRIVATE ${PROJECT_SOURCE_DIR})
target_link_libraries(statfeed_stop_e2e_tests PRIVATE statfeed_test_support serial_test_support
                                                      statmon_platform GTest::gtest_main)
target_compile_definitions(statfeed_stop_e2e_tests PRIVATE
                           STATFEED_BINARY="$<TARGET_FILE:statfeed>"
                           STATMON_BINARY="$<TARGET_FILE:statmon>"
                           SAMPLES_DIR="${PROJECT_SOURCE_DIR}/samples")
add_dependencies(statfeed_stop_e2e_tests statfeed statmon)
gtest_discover_tests(statfeed_stop_e2e_tests)

# statfeed watching its link: a TNC pulled for a while and put back (over TCP and on a pty
# behind a symlink), and the hook in a live run.
# The pull mostly waits; told that it costs most, it starts first and runs beside everything
# else instead of after it.
add_executable(statfeed_link_e2e_tests ${CMAKE_CURRENT_LIST_DIR}/statfeed_link_e2e_test.cpp
                                       ${CMAKE_CURRENT_LIST_DIR}/tncsim_support.cpp
                                       ${CMAKE_CURRENT_LIST_DIR}/e2e_support.cpp)
target_include_directories(statfeed_link_e2e_tests PRIVATE ${PROJECT_SOURCE_DIR})
target_link_libraries(statfeed_link_e2e_tests PRIVATE statfeed_test_support statmon_platform
                                                      GTest::gtest_main)
target_compile_definitions(statfeed_link_e2e_tests PRIVATE
                           STATFEED_BINARY="$<TARGET_FILE:statfeed>"
                           STATMON_BINARY="$<TARGET_FILE:statmon>"
                           SAMPLES_DIR="${PROJECT_SOURCE_DIR}/samples"
                           TNCSIM_BINARY="$<TARGET_FILE:tncsim>")
add_dependencies(statfeed_link_e2e_tests statfeed tncsim)
gtest_discover_tests(statfeed_link_e2e_tests PROPERTIES COST 1000 TIMEOUT 300)
