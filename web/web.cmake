# The native half of the browser build: the tool that renders the page's music with the
# player's decoder settings. The page itself is built by emscripten from web/CMakeLists.txt
# (tools/web).
add_executable(encodemusic ${CMAKE_SOURCE_DIR}/web/encodemusic.cpp)
target_link_libraries(encodemusic PRIVATE velmo_core)
