# The TNC simulator run by the tests as the monitor would meet it; its frames are unframed
# by the monitor's own unframer.
target_sources(e2e_tests PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/tncsim_support.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tncsim_e2e_test.cpp)
target_compile_definitions(e2e_tests PRIVATE TNCSIM_BINARY="$<TARGET_FILE:tncsim>")
target_link_libraries(e2e_tests PRIVATE statmon_core)
add_dependencies(e2e_tests tncsim)
