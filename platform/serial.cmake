# The PC's serial hardware as a model, and the links that wire its UARTs to real devices.
target_sources(statmon_platform PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/uart_8250.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pc_model.cpp
)
target_link_libraries(statmon_platform PUBLIC Threads::Threads)
