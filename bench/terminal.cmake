# What the terminal renderer writes for typical screen updates, and how fast.
add_executable(terminal_bench terminal_bench.cpp)
target_link_libraries(terminal_bench PRIVATE statmon_platform bench_support benchmark::benchmark)
