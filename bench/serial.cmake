# The serial line end to end through a pty: throughput, bytes lost, idle CPU. Run by hand:
#   build-bench/bin/serial_bench [seconds per phase]
add_executable(serial_bench ${CMAKE_CURRENT_LIST_DIR}/serial_bench.cpp)
target_link_libraries(serial_bench PRIVATE statmon_core serial_test_support bench_support)
