# The PC's serial hardware as a model, and the links that wire its UARTs to real devices.
target_sources(statmon_platform PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/uart_8250.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pc_model.cpp
  ${CMAKE_CURRENT_LIST_DIR}/link_device.cpp
  ${CMAKE_CURRENT_LIST_DIR}/device_identity.cpp
  ${CMAKE_CURRENT_LIST_DIR}/serial_device.cpp
  ${CMAKE_CURRENT_LIST_DIR}/bit_rate.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tcp_device.cpp
  ${CMAKE_CURRENT_LIST_DIR}/uucp_lock.cpp
  ${CMAKE_CURRENT_LIST_DIR}/serial_link.cpp
)
target_link_libraries(statmon_platform PUBLIC Threads::Threads)
