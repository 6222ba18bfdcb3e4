# The real binary with its tables: start-up without them, the loading window and the
# telemetry screen in tmux, and the files a replay writes.
target_sources(e2e_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/tables_e2e_test.cpp)
