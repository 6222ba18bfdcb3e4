# The UART driver against the PC model.
target_sources(statmon_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/serial_test.cpp)
