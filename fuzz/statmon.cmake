include_guard(GLOBAL)
# The monitor's readers of outside bytes: KissUnframe, the binary capture reader and the text
# hex log reader, each checked against a plain reading of the same rules; the last two hand
# every frame to the dispatcher and its handlers. The frame path's sources are compiled in, so
# that libFuzzer sees their coverage; the rest comes from statmon_core. Run, e.g.:
#   build-fuzz/bin/binary_reader_fuzz -max_len=40000 -max_total_time=60
set(STATMON_DIR ${CMAKE_CURRENT_LIST_DIR}/../statmon)
foreach(harness kiss_unframe_fuzz binary_reader_fuzz text_reader_fuzz)
  add_executable(${harness}
    ${CMAKE_CURRENT_LIST_DIR}/${harness}.cpp
    ${STATMON_DIR}/kiss.cpp
    ${STATMON_DIR}/frames.cpp
    ${STATMON_DIR}/playback.cpp
    ${STATMON_DIR}/capture.cpp
    ${STATMON_DIR}/time_text.cpp
    ${STATMON_DIR}/screen.cpp
    ${STATMON_DIR}/number_text.cpp
    ${STATMON_DIR}/table_reader.cpp
    ${STATMON_DIR}/caltable.cpp
    ${STATMON_DIR}/value_texts.cpp
    ${STATMON_DIR}/telemetry.cpp
    ${STATMON_DIR}/recorded.cpp
  )
  target_include_directories(${harness} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${harness} PRIVATE statmon_core)
  fuzz_harness(${harness})
endforeach()

# The table readers (equations, limits, channel list) against a plain reading of their grammars.
add_executable(tables_fuzz
  ${CMAKE_CURRENT_LIST_DIR}/tables_fuzz.cpp
  ${STATMON_DIR}/number_text.cpp
  ${STATMON_DIR}/table_reader.cpp
  ${STATMON_DIR}/caltable.cpp
  ${STATMON_DIR}/recorded.cpp
)
target_include_directories(tables_fuzz PRIVATE ${PROJECT_SOURCE_DIR})
target_link_libraries(tables_fuzz PRIVATE statmon_core)
fuzz_harness(tables_fuzz)

# The frame dispatcher with every handler, and the files they write.
add_executable(dispatcher_fuzz
  ${CMAKE_CURRENT_LIST_DIR}/dispatcher_fuzz.cpp
  ${STATMON_DIR}/frames.cpp
  ${STATMON_DIR}/screen.cpp
  ${STATMON_DIR}/telemetry.cpp
  ${STATMON_DIR}/recorded.cpp
  ${STATMON_DIR}/value_texts.cpp
  ${STATMON_DIR}/time_text.cpp
  ${STATMON_DIR}/number_text.cpp
  ${STATMON_DIR}/table_reader.cpp
  ${STATMON_DIR}/caltable.cpp
  ${STATMON_DIR}/capture.cpp
)
target_include_directories(dispatcher_fuzz PRIVATE ${PROJECT_SOURCE_DIR})
target_link_libraries(dispatcher_fuzz PRIVATE statmon_core)
fuzz_harness(dispatcher_fuzz)
