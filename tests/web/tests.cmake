# The browser build (labels web, web-unit, web-gl, so that -L web runs them all and -L unit and
# -L gl their layers). Native tests of its pure parts: the address's switches (unit),
# the GL layer's arithmetic against Mesa and GLU (gl). In the browser, each test in Debian's
# Chromium, Firefox ESR and WebKitGTK (tests/web/browser.js); web.site builds the site with
# tools/web first. A browser test that lacks its engine, its node modules or an X display exits
# 77 with the reason.
add_executable(urlparams_test ${CMAKE_SOURCE_DIR}/tests/web/urlparams_test.cpp ${CMAKE_SOURCE_DIR}/web/urlparams.cpp)
add_executable(gllayer_test ${CMAKE_SOURCE_DIR}/tests/web/gllayer_test.cpp ${CMAKE_SOURCE_DIR}/web/gl/matrix.cpp
               ${CMAKE_SOURCE_DIR}/web/gl/mipmaps.cpp)
foreach(test urlparams_test gllayer_test)
  target_link_libraries(${test} PRIVATE velmo_core GTest::gtest_main)
endforeach()
gtest_discover_tests(urlparams_test PROPERTIES LABELS web-unit DISCOVERY_TIMEOUT 60)
gtest_discover_tests(gllayer_test PROPERTIES LABELS web-gl DISCOVERY_TIMEOUT 60)

# The native half of the extended-precision comparison; the web build makes the other.
add_executable(extendednumbers ${CMAKE_SOURCE_DIR}/tests/web/extendednumbers.cpp)
target_link_libraries(extendednumbers PRIVATE velmo_core)

add_test(NAME web.site COMMAND ${CMAKE_SOURCE_DIR}/tools/web)
set_tests_properties(web.site PROPERTIES LABELS web FIXTURES_SETUP web_site TIMEOUT 1800)
add_test(NAME web.longdouble COMMAND node ${CMAKE_SOURCE_DIR}/tests/web/longdouble_test.js $<TARGET_FILE:extendednumbers>)
set_tests_properties(web.longdouble PROPERTIES LABELS web FIXTURES_REQUIRED web_site SKIP_RETURN_CODE 77 TIMEOUT 900)
# Each browser test once per engine, as web.NAME.ENGINE, so that a failure names the engine.
set(browser_engines chromium firefox webkit)
set(browser_tests golden sound keys end errors controls hosting)
foreach(name ${browser_tests})
  foreach(engine ${browser_engines})
    add_test(NAME web.${name}.${engine} COMMAND node ${CMAKE_SOURCE_DIR}/tests/web/${name}_test.js ${engine})
    set_tests_properties(web.${name}.${engine} PROPERTIES LABELS web FIXTURES_REQUIRED web_site SKIP_RETURN_CODE 77 TIMEOUT 900)
  endforeach()
endforeach()
# What Chromium alone can be made to do here (a phone's screen and touch, WebGL watched from a
# script run before the page's, a stalled page, the mouse dragging the seek bar, the audits), run in it alone.
foreach(name pagelife seek phone audit)
  add_test(NAME web.${name}.chromium COMMAND node ${CMAKE_SOURCE_DIR}/tests/web/${name}_test.js)
  set_tests_properties(web.${name}.chromium PROPERTIES LABELS web FIXTURES_REQUIRED web_site SKIP_RETURN_CODE 77 TIMEOUT 900)
endforeach()
# A tab behind another, in Firefox: headless Chromium and WebKit's MiniBrowser keep every page visible.
add_test(NAME web.hidden.firefox COMMAND node ${CMAKE_SOURCE_DIR}/tests/web/hidden_test.js)
set_tests_properties(web.hidden.firefox PROPERTIES LABELS web FIXTURES_REQUIRED web_site SKIP_RETURN_CODE 77 TIMEOUT 900)
