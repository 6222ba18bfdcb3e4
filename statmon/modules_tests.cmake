target_sources(statmon_tests PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/frames_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/capture_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/playback_test.cpp
)
# The sample captures that the tool writes are replayed by the tests too, and so are captures
# that the converter made from the monitor's text logs.
target_compile_definitions(statmon_tests PRIVATE
  MAKE_CAPTURES_BINARY="$<TARGET_FILE:make_captures>"
  HEXPACK_BINARY="$<TARGET_FILE:hexpack>")
add_dependencies(statmon_tests make_captures hexpack)
