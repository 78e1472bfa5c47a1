#pragma once
// The browser shell: the demo in a web page, driven by page.js through these entry points.
// The page calls them in this order:
//   velmo_configure(location.search)   the address's switches (web/urlparams.h)
//   velmo_open(width, height)          the WebGL 2 context on #canvas, the view, the fixed GL state
//   velmo_loading(percent)             the loading bar while the data files arrive in ./data/
//   velmo_build()                      the demo, showing its loading bar
//   velmo_fast_forward(frames)         until it returns 0: the exact fast-forward, a few frames a call
//   then either velmo_draw_frame()     with frame=N: that frame, held
//   or velmo_play(sound) and           the music clock (Web Audio, or silent)
//      velmo_refresh()                 once per display refresh while velmo_running()
// Calls that can fail return "" or the message for the page, which names what failed.
#include <cstdint>

extern "C" {
const char* velmo_configure(const char* query);
double velmo_aspect();
int velmo_frame_mode();       // 1 with frame=N
int velmo_picture_width();    // with frame=N, the picture's size in pixels
int velmo_picture_height();
const char* velmo_open(int width, int height);
// The canvas's new size in pixels, taken up before the next frame is drawn.
void velmo_resize(int width, int height);
void velmo_loading(double percent);
const char* velmo_build();
int velmo_fast_forward(int frames);   // frames left to go
const char* velmo_draw_frame();
const char* velmo_play(int sound);
const char* velmo_refresh();
int velmo_running();
// A key by its KeyboardEvent.key; 1 when it is one of the window's keys.
int velmo_key(const char* key, int down);
// For the tests: the script's clock in seconds and the frames presented so far.
double velmo_script_seconds();
int velmo_frames_presented();
}
