# The PC model on its own, and the device links against a pty pair and a TCP listener.
target_sources(platform_tests PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/uart_8250_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pc_model_test.cpp
)
