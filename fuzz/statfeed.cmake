# statfeed's readers of outside bytes: server answers, the state file, received texts in the
# points. The sources are compiled in, so that libFuzzer sees their coverage.
set(STATFEED_DIR ${CMAKE_CURRENT_LIST_DIR}/../statfeed)
find_package(nlohmann_json 3 REQUIRED)
add_executable(statfeed_fuzz
  ${CMAKE_CURRENT_LIST_DIR}/statfeed_fuzz.cpp
  ${STATFEED_DIR}/influx_response.cpp
  ${STATFEED_DIR}/checkpoint.cpp
  ${STATFEED_DIR}/state_file.cpp
  ${STATFEED_DIR}/line_format.cpp
  ${STATFEED_DIR}/jsonl_format.cpp
  ${STATFEED_DIR}/point_text.cpp
  ${STATFEED_DIR}/text_buffer.cpp
  ${STATFEED_DIR}/utc_text.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../core/calibration.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../core/sync_pace.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../platform/cp437.cpp
)
target_include_directories(statfeed_fuzz PRIVATE ${STATFEED_DIR}/..)
target_link_libraries(statfeed_fuzz PRIVATE nlohmann_json::nlohmann_json)
fuzz_harness(statfeed_fuzz)

# The decoding of a capture's frames into points, on the core's decoder.
add_executable(capture_decoder_fuzz
  ${CMAKE_CURRENT_LIST_DIR}/capture_decoder_fuzz.cpp
  ${STATFEED_DIR}/capture_decoder.cpp
  ${STATFEED_DIR}/run_tables.cpp
)
target_include_directories(capture_decoder_fuzz PRIVATE ${STATFEED_DIR}/..)
target_link_libraries(capture_decoder_fuzz PRIVATE station_core)
fuzz_harness(capture_decoder_fuzz)
