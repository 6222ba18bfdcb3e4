# The real statmon against faults: bad tables, captures and output files that cannot be had,
# stop, quit and crash signals during a replay, and a stop to the shell and back. The tests
# share nothing, so they run in parallel.
add_executable(faults_e2e_tests ${CMAKE_CURRENT_LIST_DIR}/faults_e2e_test.cpp
                                ${CMAKE_CURRENT_LIST_DIR}/e2e_support.cpp
                                ${PROJECT_SOURCE_DIR}/platform/terminal_test_screen.cpp)
target_include_directories(faults_e2e_tests PRIVATE ${PROJECT_SOURCE_DIR})
target_link_libraries(faults_e2e_tests PRIVATE statmon_platform GTest::gtest_main)
target_compile_definitions(faults_e2e_tests PRIVATE STATMON_BINARY="$<TARGET_FILE:statmon>"
                                                  SAMPLES_DIR="${PROJECT_SOURCE_DIR}/samples")
add_dependencies(faults_e2e_tests statmon)
gtest_discover_tests(faults_e2e_tests)
