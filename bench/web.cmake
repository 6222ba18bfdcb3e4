include_guard(GLOBAL)
# The web view in headless Chromium against statfeed following a capture the benchmark appends
# to: append to page, statfeed's CPU with 20 pages, a day's plot.
# Run by hand: build-bench/bin/web_bench (a script that runs bench/web_bench.mjs with node).
find_program(NODE node REQUIRED)
find_program(CHROMIUM chromium REQUIRED)
file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/bin/web_bench
     CONTENT "#!/bin/sh
STATFEED=$<TARGET_FILE:statfeed> WEB_CAPTURE=$<TARGET_FILE:statfeed_web_capture> \\
CHROMIUM=${CHROMIUM} \\
WEB_CLIENT=${PROJECT_SOURCE_DIR}/statfeed/web/driver_client.mjs \\
exec ${NODE} ${CMAKE_CURRENT_LIST_DIR}/web_bench.mjs \"$@\"
"
     FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                      WORLD_READ WORLD_EXECUTE)
# Frames into the web view's model while clients flood its server. Run by hand:
# build-bench/bin/web_flood_bench [frames]
add_executable(web_flood_bench ${CMAKE_CURRENT_LIST_DIR}/web_flood_bench.cpp)
target_link_libraries(web_flood_bench PRIVATE statfeed_web bench_support)
