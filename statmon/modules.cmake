# The frame path, the capture files and the replay.
target_sources(statmon_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/frames.cpp
  ${CMAKE_CURRENT_LIST_DIR}/capture.cpp
  ${CMAKE_CURRENT_LIST_DIR}/playback.cpp
)
