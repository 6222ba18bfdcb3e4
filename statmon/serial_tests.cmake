# The UART driver against the PC model, and on real links (a pty pair in place of the TNC).
target_sources(statmon_tests PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/serial_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/serial_live_test.cpp
)
target_link_libraries(statmon_tests PRIVATE serial_test_support)
