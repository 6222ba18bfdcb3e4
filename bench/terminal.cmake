# What the terminal renderer writes for typical screen updates, and how fast; and what the
# monitor sends for the sample station's telemetry screen. Run by hand:
#   build-bench/bin/terminal_bench
add_executable(terminal_bench terminal_bench.cpp)
target_link_libraries(terminal_bench PRIVATE statmon_test_support sample_telemetry bench_support
                                             benchmark::benchmark)
target_compile_definitions(terminal_bench PRIVATE SAMPLES_DIR="${PROJECT_SOURCE_DIR}/samples")
