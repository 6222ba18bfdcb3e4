include_guard(GLOBAL)
# The replay path (binary reader, KissUnframe, FrameDispatcher) over a 256 MiB capture, side
# by side with memcpy of the same bytes; prints the ratio. Run by hand:
#   build-bench/bin/replay_bench [--benchmark_repetitions=N]
add_executable(replay_bench ${CMAKE_CURRENT_LIST_DIR}/replay_bench.cpp)
target_link_libraries(replay_bench PRIVATE statmon_test_support bench_support benchmark::benchmark)
