# Live reception against the TNC simulator: every byte captured, the monitor's processor time
# busy and idle. Run by hand: build-bench/bin/live_bench [seconds busy] [seconds idle]
add_executable(live_bench ${CMAKE_CURRENT_LIST_DIR}/live_bench.cpp)
target_compile_definitions(live_bench PRIVATE STATMON_BINARY="$<TARGET_FILE:statmon>")
target_include_directories(live_bench PRIVATE ${PROJECT_SOURCE_DIR})
target_link_libraries(live_bench PRIVATE bench_support monitor_process)
add_dependencies(live_bench statmon tncsim)

# Ten minutes at 115200 bit/s from a TNC served over TCP that drops the monitor every minute:
# the bytes lost against those sent while it was away, the memory at the end against that
# after the first minute. Run by hand: build-bench/bin/soak_bench [minutes] [seconds away]
add_executable(soak_bench ${CMAKE_CURRENT_LIST_DIR}/soak_bench.cpp)
target_compile_definitions(soak_bench PRIVATE STATMON_BINARY="$<TARGET_FILE:statmon>")
target_link_libraries(soak_bench PRIVATE statmon_test_support sample_telemetry bench_support
                                         monitor_process)
add_dependencies(soak_bench statmon)
