target_sources(statmon_tests PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/caltable_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/slot_cells_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/telemetry_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/recorded_test.cpp
)
target_compile_definitions(statmon_tests PRIVATE SAMPLES_DIR="${PROJECT_SOURCE_DIR}/samples")
# The sample station's frames are checked against the sample tables with the monitor's readers.
target_sources(statmon_tests PRIVATE ${PROJECT_SOURCE_DIR}/tools/station_frames_test.cpp)
target_link_libraries(statmon_tests PRIVATE station_frames)
# Applying the downloads to the tables, loaded back with the monitor's loaders.
target_sources(statmon_tests PRIVATE ${PROJECT_SOURCE_DIR}/tools/table_apply_test.cpp
                                     ${PROJECT_SOURCE_DIR}/tools/statapply_test.cpp)
target_link_libraries(statmon_tests PRIVATE statapply_core)
