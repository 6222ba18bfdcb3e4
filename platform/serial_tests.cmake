# Far ends for serial links in tests and benchmarks: a pty pair, a TCP listener.
add_library(serial_test_support STATIC ${CMAKE_CURRENT_LIST_DIR}/serial_test_support.cpp)
target_include_directories(serial_test_support PUBLIC ${PROJECT_SOURCE_DIR})

# The PC model on its own, and the device links against a pty pair and a TCP listener.
target_sources(platform_tests PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/uart_8250_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pc_model_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/link_device_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/device_identity_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/uucp_lock_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/serial_device_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tcp_device_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/serial_link_test.cpp
)
target_link_libraries(platform_tests PRIVATE serial_test_support)
