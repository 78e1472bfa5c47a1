#pragma once
// Keyboard and window events. Held-key flags are level-triggered: true from press to
// release. Quitting and the L/B toggles act on release.
#include "scene/keyflags.h"

// SDL's events of the window (app/input.cpp).
void processEvents();
// One key, by its SDL key code, from whichever shell reads the keyboard (app/keys.cpp).
void keyPressed(int key);
void keyReleased(int key);
