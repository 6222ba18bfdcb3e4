# statapply: build/bin/statapply applies the downloads the monitor stored (NEWEQUAT.DAT,
# NEWCHANS.DAT) to the tables in force, with the monitor's own readers.
add_library(statapply_core STATIC
  ${CMAKE_CURRENT_LIST_DIR}/table_apply.cpp
  ${CMAKE_CURRENT_LIST_DIR}/statapply.cpp
)
target_link_libraries(statapply_core PUBLIC statmon_core)

add_executable(statapply ${CMAKE_CURRENT_LIST_DIR}/statapply_main.cpp)
target_link_libraries(statapply PRIVATE statapply_core)
