# Live reception against the TNC simulator: every byte captured, the monitor's processor time
# busy and idle. Run by hand: build-bench/bin/live_bench [seconds busy] [seconds idle]
add_executable(live_bench ${CMAKE_CURRENT_LIST_DIR}/live_bench.cpp)
target_compile_definitions(live_bench PRIVATE STATMON_BINARY="$<TARGET_FILE:statmon>"
                                              SAMPLES_DIR="${PROJECT_SOURCE_DIR}/samples")
target_include_directories(live_bench PRIVATE ${PROJECT_SOURCE_DIR})
target_link_libraries(live_bench PRIVATE bench_support)
add_dependencies(live_bench statmon tncsim)
