# The monitor's start-up in a pty, to its title screen; run by hand:
#   build-bench/bin/startup_bench [runs]
add_executable(startup_bench ${CMAKE_CURRENT_LIST_DIR}/startup_bench.cpp)
target_link_libraries(startup_bench PRIVATE bench_support statmon_test_support util)
target_compile_definitions(startup_bench PRIVATE STATMON_BINARY="$<TARGET_FILE:statmon>"
                                                 SAMPLES_DIR="${PROJECT_SOURCE_DIR}/samples")
add_dependencies(startup_bench statmon)
