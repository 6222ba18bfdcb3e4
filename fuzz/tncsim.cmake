# The TNC simulator's line, fed any bytes from its peer. Run, e.g.:
#   build-fuzz/bin/tnc_line_fuzz -max_len=4096 -max_total_time=60
add_executable(tnc_line_fuzz ${CMAKE_CURRENT_LIST_DIR}/tnc_line_fuzz.cpp)
target_link_libraries(tnc_line_fuzz PRIVATE tncsim_core)
fuzz_harness(tnc_line_fuzz)
