include_guard(GLOBAL)
# statfeed's line protocol writer, in memory and through the line sink into /dev/null, in
# points a second. Run by hand: build-bench/bin/line_protocol_bench
add_executable(line_protocol_bench ${CMAKE_CURRENT_LIST_DIR}/line_protocol_bench.cpp)
target_link_libraries(line_protocol_bench PRIVATE statfeed_sinks bench_support benchmark::benchmark)
# Points a second into a real influxd, against influx -import on the same points.
# Run by hand: build-bench/bin/influx_bench [points]
add_executable(influx_bench ${CMAKE_CURRENT_LIST_DIR}/influx_bench.cpp)
target_link_libraries(influx_bench PRIVATE statfeed_test_support bench_support)
# The program itself: a 64 MiB capture to line protocol on /dev/null against cat, and the lag
# of a followed capture into a real influxd at 19200 bit/s. Run by hand:
#   build-bench/bin/statfeed_export_bench [MiB] [runs]
#   build-bench/bin/statfeed_follow_bench [frames]
add_executable(statfeed_export_bench ${CMAKE_CURRENT_LIST_DIR}/statfeed_export_bench.cpp)
target_link_libraries(statfeed_export_bench PRIVATE statfeed_test_support sample_telemetry
                                                    bench_support)
add_executable(statfeed_follow_bench ${CMAKE_CURRENT_LIST_DIR}/statfeed_follow_bench.cpp)
target_link_libraries(statfeed_follow_bench PRIVATE statfeed_test_support sample_telemetry
                                                    bench_support)
foreach(bench statfeed_export_bench statfeed_follow_bench)
  target_compile_definitions(${bench} PRIVATE STATFEED_BINARY="$<TARGET_FILE:statfeed>"
                                              SAMPLES_DIR="${PROJECT_SOURCE_DIR}/samples")
  add_dependencies(${bench} statfeed)
endforeach()
# Headless reception against the TNC simulator: statfeed's processor time at 19200 bit/s and
# the bytes lost at 19200 and 115200. Run by hand: build-bench/bin/statfeed_tnc_bench [s] [s]
add_executable(statfeed_tnc_bench ${CMAKE_CURRENT_LIST_DIR}/statfeed_tnc_bench.cpp)
target_include_directories(statfeed_tnc_bench PRIVATE ${PROJECT_SOURCE_DIR})
target_link_libraries(statfeed_tnc_bench PRIVATE bench_support monitor_process)
target_compile_definitions(statfeed_tnc_bench PRIVATE STATFEED_BINARY="$<TARGET_FILE:statfeed>")
add_dependencies(statfeed_tnc_bench statfeed tncsim)
