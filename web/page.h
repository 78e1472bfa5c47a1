#pragma once
// The browser shell: the demo in a web page, driven by page.js through these entry points.
// The page calls them in this order:
//   velmo_configure(location.search)   the address's switches (web/urlparams.h)
//   velmo_open(canvas, width, height)  the WebGL 2 context on that canvas, the view, the fixed GL state
//   velmo_loading(percent)             the loading bar while the pictures are made into ./data/
//   velmo_provide_texture(...)         procedural textures already made, if any
//   velmo_build(), then velmo_build_step() until velmo_built()
//                                      the demo, a step at a time, showing its loading bar
//   velmo_fast_forward(frame, ms)      until it returns 0: the exact fast-forward towards frame,
//                                      for about ms at a call
//   then velmo_hold_frame(frame)       that frame on the capture clock, presented and held
//                                      (frame=N, and a seek while paused)
//   or / and then velmo_play(sound, frame)  the music clock from that frame (Web Audio, or silent),
//                                      real time from here, and velmo_refresh() once per display
//                                      refresh while velmo_running() and not paused
//
// A seek to any moment, forwards or backwards: the page puts back the demo's memory as a
// fast-forward left it at an earlier frame (in this instance or in another one built from the
// same address and seed), keeping the bytes velmo_kept() names, calls velmo_restored(), and
// fast-forwards from there as above. The bytes kept are what the WebGL context holds, which
// does not move with the memory.
// Calls that can fail return "" or the message for the page, which names what failed.
#include <cstdint>

extern "C" {
const char* velmo_configure(const char* query);
// What the address had that the page goes on without, one notice a line; "" when nothing.
const char* velmo_notices();
// The seed of every random draw: the address's, or one drawn from the clock.
uint32_t velmo_seed();
double velmo_aspect();
int velmo_frame();            // frame=N, or -25 without
int velmo_from();             // the first frame of from=S, 0 without
int velmo_to();               // the frame after the last of to=S: the demo's frame count without
int velmo_picture_width();    // with frame=N, the picture's size in pixels
int velmo_picture_height();
const char* velmo_open(const char* canvas, int width, int height);
// The canvas's new size in pixels, taken up before the next frame is drawn.
void velmo_resize(int width, int height);
void velmo_loading(double percent);
// A procedural texture image made beforehand by the same code (the page's pictures worker): the
// build takes it instead of painting it (gfx/textureimage.h).
void velmo_provide_texture(uint32_t kind, uint32_t size, const uint8_t* bytes, uint32_t length);
const char* velmo_build();
const char* velmo_build_step();
int velmo_built();
int velmo_fast_forward(int frame, double milliseconds);   // frames left to go
const char* velmo_hold_frame(int frame);
const char* velmo_play(int sound, int frame);
const char* velmo_refresh();
// While paused the demo's clock stands still; it goes on from the same moment.
void velmo_pause(int paused);
int velmo_running();
int velmo_frames_presented();
// The demo time of the picture on the canvas, in seconds: when the frame presented last was
// drawn. The music heard may be frames away from it.
double velmo_shown_seconds();
// A key by its KeyboardEvent.key; 1 when it is one of the window's keys.
int velmo_key(const char* key, int down);
// The script's events, for the seek bar's marks.
int velmo_event_count();
double velmo_event_seconds(int event);

// Seeking (see above): the regions kept, as pairs of address and size, ended by a 0 size.
const uint32_t* velmo_kept();
// The end of the memory in use: what a snapshot must hold.
uint32_t velmo_memory_end();
// Makes the memory reach `bytes` at least, so that a snapshot that far fits.
void velmo_reserve(uint32_t bytes);
const char* velmo_restored();
// The browser has given back a lost WebGL context: everything the demo draws with made again.
const char* velmo_context_restored();

// For the tests: the script's clock in seconds.
double velmo_script_seconds();
}
