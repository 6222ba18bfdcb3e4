# The converter's readers of outside bytes: the log walk (checked against a plain, unblocked
# reading of the same rules, block by block and in chunks), the output name rule and the key decoder.
# The sources are compiled in, so that libFuzzer sees their coverage.
set(HEXPACK_DIR ${CMAKE_CURRENT_LIST_DIR}/../hexpack)
add_executable(hexpack_fuzz
  ${CMAKE_CURRENT_LIST_DIR}/hexpack_fuzz.cpp
  ${HEXPACK_DIR}/block_convert.cpp
  ${HEXPACK_DIR}/chunk_convert.cpp
  ${HEXPACK_DIR}/chunk_pipeline.cpp
  ${HEXPACK_DIR}/convert.cpp
  ${HEXPACK_DIR}/frame_walker.cpp
  ${HEXPACK_DIR}/hex_fields.cpp
  ${HEXPACK_DIR}/keyboard.cpp
  ${HEXPACK_DIR}/memory_io.cpp
  ${HEXPACK_DIR}/out_name.cpp
  ${HEXPACK_DIR}/progress_counts.cpp
)
target_include_directories(hexpack_fuzz PRIVATE ${HEXPACK_DIR}/..)
target_link_libraries(hexpack_fuzz PRIVATE Threads::Threads)
fuzz_harness(hexpack_fuzz)
