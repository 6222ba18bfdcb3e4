# The TNC simulator: build/bin/tncsim plays the remote station and its TNC on a pty or a TCP
# port, for the monitor's live reception without a radio.
add_library(tncsim_core STATIC
  ${CMAKE_CURRENT_LIST_DIR}/tnc_simulator.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tnc_pacing.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tnc_frames.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tnc_line.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tnc_port.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tnc_options.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tnc_run.cpp
)
target_link_libraries(tncsim_core PUBLIC station_frames)

add_executable(tncsim ${CMAKE_CURRENT_LIST_DIR}/tncsim_main.cpp)
target_link_libraries(tncsim PRIVATE tncsim_core)

add_executable(tncsim_tests
  ${CMAKE_CURRENT_LIST_DIR}/tnc_simulator_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tnc_pacing_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tnc_frames_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tnc_line_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tnc_options_test.cpp
)
target_link_libraries(tncsim_tests PRIVATE tncsim_core GTest::gtest_main)
gtest_discover_tests(tncsim_tests)
