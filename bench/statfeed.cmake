include_guard(GLOBAL)
# statfeed's line protocol writer, in memory and through the line sink into /dev/null, in
# points a second. Run by hand: build-bench/bin/line_protocol_bench
add_executable(line_protocol_bench ${CMAKE_CURRENT_LIST_DIR}/line_protocol_bench.cpp)
target_link_libraries(line_protocol_bench PRIVATE statfeed_sinks bench_support benchmark::benchmark)
# Points a second into a real influxd, against influx -import on the same points.
# Run by hand: build-bench/bin/influx_bench [points]
add_executable(influx_bench ${CMAKE_CURRENT_LIST_DIR}/influx_bench.cpp)
target_link_libraries(influx_bench PRIVATE statfeed_test_support bench_support)
