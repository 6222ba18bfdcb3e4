# The terminal layer's reader of outside bytes: the key decoder.
set(PLATFORM_DIR ${CMAKE_CURRENT_LIST_DIR}/../platform)
add_executable(key_decoder_fuzz
  ${CMAKE_CURRENT_LIST_DIR}/key_decoder_fuzz.cpp
  ${PLATFORM_DIR}/key_decoder.cpp
  ${PLATFORM_DIR}/cp437.cpp
)
target_include_directories(key_decoder_fuzz PRIVATE ${PLATFORM_DIR}/..)
fuzz_harness(key_decoder_fuzz)
