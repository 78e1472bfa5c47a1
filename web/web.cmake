# The native half of the browser build: the tool that renders the music as the window's player
# decodes it, which the browser tests compare the page's music with. The page itself is built
# by emscripten from web/CMakeLists.txt (tools/web).
add_executable(rendermusic ${CMAKE_SOURCE_DIR}/web/rendermusic.cpp)
target_link_libraries(rendermusic PRIVATE velmo_core)
