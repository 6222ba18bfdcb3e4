# The tables and telemetry: calibration and limits, the telemetry screen and its dump, recorded
# data and the configuration downloads.
target_sources(statmon_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/caltable.cpp
  ${CMAKE_CURRENT_LIST_DIR}/slot_cells.cpp
  ${CMAKE_CURRENT_LIST_DIR}/telemetry.cpp
  ${CMAKE_CURRENT_LIST_DIR}/recorded.cpp
)
