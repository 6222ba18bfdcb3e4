# The sample-capture writer: build/bin/make_captures DIR writes DIR/DEMO.KSS and DIR/DEMO.LOG.
add_executable(make_captures ${CMAKE_CURRENT_LIST_DIR}/make_captures.cpp)
target_link_libraries(make_captures PRIVATE statmon_core)
