# The decoded dump of the real statmon against cat, and the terminal bytes of one telemetry
# frame; run by hand: build-bench/bin/dump_bench [MiB] [runs]
add_executable(dump_bench ${CMAKE_CURRENT_LIST_DIR}/dump_bench.cpp)
target_link_libraries(dump_bench PRIVATE statmon_test_support station_frames bench_support)
target_compile_definitions(dump_bench PRIVATE STATMON_BINARY="$<TARGET_FILE:statmon>"
                                              SAMPLES_DIR="${PROJECT_SOURCE_DIR}/samples")
add_dependencies(dump_bench statmon)
