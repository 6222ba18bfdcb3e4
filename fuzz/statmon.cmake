include_guard(GLOBAL)
# The monitor's readers of outside bytes, each checked against a plain reading of its rules.
# The sources a harness names (as core/, statmon/ or platform/ file names) are compiled in, so
# that libFuzzer sees their coverage; the rest comes from statmon_core. Run, e.g.:
#   build-fuzz/bin/binary_reader_fuzz -max_len=40000 -max_total_time=60
set(FUZZED_FRAME_PATH core/kiss.cpp core/frame_decoder.cpp core/time_text.cpp
    core/capture_format.cpp core/capture_reader.cpp statmon/frames.cpp statmon/screen.cpp
    statmon/capture.cpp)
set(FUZZED_TABLES core/number_text.cpp core/table_reader.cpp core/table_files.cpp
    core/calibration.cpp statmon/caltable.cpp statmon/recorded.cpp)
set(FUZZED_HANDLERS ${FUZZED_TABLES} core/reading_texts.cpp statmon/slot_cells.cpp
    statmon/telemetry.cpp)

function(statmon_harness target)
  list(TRANSFORM ARGN PREPEND ${PROJECT_SOURCE_DIR}/)
  add_executable(${target} ${CMAKE_CURRENT_LIST_DIR}/${target}.cpp ${ARGN})
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${target} PRIVATE statmon_core)
  fuzz_harness(${target})
endfunction()

# KissUnframe, and the binary capture and text hex log readers, which hand every frame to the
# dispatcher and its handlers.
foreach(harness kiss_unframe_fuzz binary_reader_fuzz text_reader_fuzz)
  statmon_harness(${harness} ${FUZZED_FRAME_PATH} statmon/playback.cpp ${FUZZED_HANDLERS})
endforeach()

# The table readers (equations, limits, channel list) against a plain reading of their grammars.
statmon_harness(tables_fuzz ${FUZZED_TABLES})

# The frame dispatcher with every handler, and the files they write.
statmon_harness(dispatcher_fuzz ${FUZZED_FRAME_PATH} ${FUZZED_HANDLERS})

# Live reception through the PC model: the receive loop, the UART driver and its rings. The
# model itself is the test's far end and comes from the library uninstrumented, which makes
# the run several times faster.
statmon_harness(live_fuzz ${FUZZED_FRAME_PATH} core/piece_cutter.cpp statmon/live.cpp
                reception/receiver.cpp reception/serial.cpp platform/console.cpp)
