/*
 * Maps SDL key codes to the shared held-key flags and toggles. A press sets the key's flag and a
 * release clears it, while Escape, L and B act only on release and have no held flag.
 */
#include "app/input.h"

#include <SDL_keyboard.h>   // the key codes

#include "app/glstate.h"
#include "timeline/runflags.h"

namespace {

// The flag a held key drives, or null for keys that are not held-key flags.
bool* heldFlag(int key)
{
    switch (key) {
    case SDLK_UP: return &upKey;
    case SDLK_DOWN: return &downKey;
    case SDLK_RIGHT: return &rightKey;
    case SDLK_LEFT: return &leftKey;
    case SDLK_PAGEUP: return &pageUpKey;
    case SDLK_PAGEDOWN: return &pageDownKey;
    case SDLK_w: return &wKey;
    case SDLK_a: return &aKey;
    case SDLK_s: return &sKey;
    case SDLK_d: return &dKey;
    case SDLK_q: return &qKey;
    case SDLK_e: return &eKey;
    case SDLK_1: return &key1;
    case SDLK_2: return &key2;
    case SDLK_n: return &nKey;
    // Returning null lets the callers skip keys that have no flag.
    default: return nullptr;
    }
}

} // namespace

void keyPressed(int key)
{
    if (bool* flag = heldFlag(key)) *flag = true;
    if (key == SDLK_n) {
        // Each press of N adds the same step, so repeated presses add up, and it also switches
        // seek mode on.
        seekModePosition += 1000000000;
        seekMode = true;
    }
}

void keyReleased(int key)
{
    switch (key) {
    case SDLK_ESCAPE:
        // Returns at once, so Escape never reaches the held-flag lookup.
        running = false;
        return;
    case SDLK_l:
        light = !light;
        applyLight();
        return;
    case SDLK_b:
        blend = !blend;
        applyBlend();
        return;
    default:
        if (bool* flag = heldFlag(key)) *flag = false;
    }
}
