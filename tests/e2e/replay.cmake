# Replays of the sample captures by the real binary, in tmux.
target_sources(e2e_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/replay_e2e_test.cpp)
target_compile_definitions(e2e_tests PRIVATE
  MAKE_CAPTURES_BINARY="$<TARGET_FILE:make_captures>")
add_dependencies(e2e_tests make_captures)
