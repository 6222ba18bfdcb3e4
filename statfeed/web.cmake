# The web view: a model of what the page shows (a PointSink), its JSON, and the HTTP server
# with the page built in; the browser tests run real headless Chromium.
set(WEB_DIR ${CMAKE_CURRENT_SOURCE_DIR}/web)
set(UPLOT_DIR ${WEB_DIR}/node_modules/uplot/dist)
if(NOT EXISTS ${UPLOT_DIR}/uPlot.iife.min.js)
  execute_process(COMMAND ${PROJECT_SOURCE_DIR}/tools/install-npm ${WEB_DIR}
                  RESULT_VARIABLE npm_status)
  if(NOT npm_status EQUAL 0 OR NOT EXISTS ${UPLOT_DIR}/uPlot.iife.min.js)
    message(FATAL_ERROR "the web view needs the npm packages of ${WEB_DIR}: make deps")
  endif()
endif()

set(WEB_ASSETS
  "/|text/html|${WEB_DIR}/page/index.html"
  "/app.js|text/javascript|${WEB_DIR}/page/app.js"
  "/app.css|text/css|${WEB_DIR}/page/app.css"
  "/uplot.js|text/javascript|${UPLOT_DIR}/uPlot.iife.min.js"
  "/uplot.css|text/css|${UPLOT_DIR}/uPlot.min.css"
)
set(web_asset_files "")
foreach(entry IN LISTS WEB_ASSETS)
  string(REGEX REPLACE ".*\\|" "" file "${entry}")
  list(APPEND web_asset_files ${file})
endforeach()
# One argument for the script: entries joined by "@" (no path or type holds one).
string(REPLACE ";" "@" web_assets_joined "${WEB_ASSETS}")
set(WEB_ASSETS_CPP ${CMAKE_CURRENT_BINARY_DIR}/web_assets.cpp)
add_custom_command(
  OUTPUT ${WEB_ASSETS_CPP}
  COMMAND ${CMAKE_COMMAND} -DASSETS=${web_assets_joined} -DOUTPUT=${WEB_ASSETS_CPP}
          -P ${WEB_DIR}/embed_assets.cmake
  DEPENDS ${web_asset_files} ${WEB_DIR}/embed_assets.cmake
  COMMENT "Building the web view's page into the program"
  VERBATIM)

add_library(statfeed_web STATIC
  web/web_model.cpp
  web/web_json.cpp
  web/host_check.cpp
  web/bounded_pool.cpp
  web/web_server.cpp
  web/web_view.cpp
  ${WEB_ASSETS_CPP}
)
target_link_libraries(statfeed_web PUBLIC statfeed_sinks statfeed_events PkgConfig::HTTPLIB)

add_executable(statfeed_web_tests
  web/web_model_test.cpp
  web/web_json_test.cpp
  web/host_check_test.cpp
  web/web_server_test.cpp
)
target_link_libraries(statfeed_web_tests PRIVATE statfeed_web statfeed_test_support
                                                 GTest::gtest_main)
gtest_discover_tests(statfeed_web_tests PROPERTIES TIMEOUT 120)

# A server of a model the browser tests feed through its standard input, until the program
# serves the view itself.
add_executable(statfeed_web_driver web/web_driver.cpp)
target_link_libraries(statfeed_web_driver PRIVATE statfeed_web statfeed_events)

find_program(NODE node)
find_program(CHROMIUM chromium)
if(NOT NODE OR NOT CHROMIUM)
  message(FATAL_ERROR "the browser tests need node and chromium: make deps")
endif()
add_test(NAME statfeed_web_browser
         COMMAND ${NODE} --test --test-reporter=tap ${WEB_DIR}/browser_test.mjs)
set_tests_properties(statfeed_web_browser PROPERTIES
  TIMEOUT 300
  ENVIRONMENT "WEB_DRIVER=$<TARGET_FILE:statfeed_web_driver>;CHROMIUM=${CHROMIUM};ARTIFACTS=${CMAKE_BINARY_DIR}/artifacts/web")

# Tables and a growing capture of the browser tests' own, for statfeed itself to follow.
add_executable(statfeed_web_capture web/capture_writer.cpp)
target_link_libraries(statfeed_web_capture PRIVATE statfeed_test_support)

# The same browser tests against statfeed itself, following a capture the tests append to.
add_test(NAME statfeed_web_browser_program
         COMMAND ${NODE} --test --test-reporter=tap ${WEB_DIR}/browser_test.mjs)
set_tests_properties(statfeed_web_browser_program PROPERTIES
  TIMEOUT 300
  ENVIRONMENT "STATFEED=$<TARGET_FILE:statfeed>;WEB_CAPTURE=$<TARGET_FILE:statfeed_web_capture>;CHROMIUM=${CHROMIUM};ARTIFACTS=${CMAKE_BINARY_DIR}/artifacts/web-program")

# statfeed --http itself, end to end.
add_executable(statfeed_web_e2e_tests web/web_view_test.cpp)
target_link_libraries(statfeed_web_e2e_tests PRIVATE statfeed_web statfeed_test_support
                                                     GTest::gtest_main)
target_compile_definitions(statfeed_web_e2e_tests PRIVATE STATFEED_BINARY="$<TARGET_FILE:statfeed>")
add_dependencies(statfeed_web_e2e_tests statfeed)
gtest_discover_tests(statfeed_web_e2e_tests PROPERTIES TIMEOUT 120)
