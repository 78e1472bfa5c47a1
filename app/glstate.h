#pragma once
// The letterboxed view and the fixed GL state that every scene relies on. Plain GL 1.x calls
// on whatever context the shell made current: the SDL window, the offscreen export's, the
// browser page's.
#include <cstdint>

// Where the view lies in the window, in pixels from the lower left. In full screen the
// view is centred vertically; a negative offset is kept as its bit pattern.
extern uint32_t current_view_x, current_view_y, current_view_width, current_view_height;

extern bool light;   // lighting enabled
extern bool blend;   // blending on and depth test off (false: the other way round)

void resizeGLScene(int width, int height);
void initGLstuff();
void fogSetup();

// Applies `light` and `blend` to the GL state (start-up and the L/B keys).
void applyLight();
void applyBlend();
