# The log converter against xxd and cat, whole processes on a generated log; run by hand:
#   build-bench/bin/hexpack_bench [MiB] [runs]
add_executable(hexpack_bench ${CMAKE_CURRENT_LIST_DIR}/hexpack_bench.cpp)
target_compile_definitions(hexpack_bench PRIVATE HEXPACK_BINARY="$<TARGET_FILE:hexpack>")
target_link_libraries(hexpack_bench PRIVATE bench_support)
add_dependencies(hexpack_bench hexpack)

# The block walk alone, in memory.
add_executable(hexpack_convert_bench ${CMAKE_CURRENT_LIST_DIR}/hexpack_convert_bench.cpp)
target_link_libraries(hexpack_convert_bench PRIVATE hexpack_testing bench_support
                                            benchmark::benchmark)
