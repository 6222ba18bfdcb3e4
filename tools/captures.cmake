# The sample station's frames, for the sample captures and for tools that play the station.
add_library(station_frames STATIC ${CMAKE_CURRENT_LIST_DIR}/station_frames.cpp)
target_include_directories(station_frames PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(station_frames PUBLIC station_core)

# The sample-capture writer: build/bin/make_captures DIR writes DIR/DEMO.KSS, DIR/DEMO.LOG and
# DIR/STATION.KSS.
add_executable(make_captures ${CMAKE_CURRENT_LIST_DIR}/make_captures.cpp)
target_link_libraries(make_captures PRIVATE station_frames)
