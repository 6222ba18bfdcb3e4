# The decoded dump of the real statmon against cat; run by hand:
#   build-bench/bin/dump_bench [MiB] [runs]
add_executable(dump_bench ${CMAKE_CURRENT_LIST_DIR}/dump_bench.cpp)
target_link_libraries(dump_bench PRIVATE statmon_test_support sample_telemetry bench_support)
target_compile_definitions(dump_bench PRIVATE STATMON_BINARY="$<TARGET_FILE:statmon>"
                                              SAMPLES_DIR="${PROJECT_SOURCE_DIR}/samples")
add_dependencies(dump_bench statmon)
