/*
 * Drains SDL's whole event queue on each call, passing key codes to the key handlers and clearing
 * `running` when the window closes.
 */
#include "app/input.h"

#include <SDL.h>

#include "timeline/runflags.h"

void processEvents()
{
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        switch (event.type) {
        case SDL_KEYDOWN: keyPressed(event.key.keysym.sym); break;
        case SDL_KEYUP: keyReleased(event.key.keysym.sym); break;
        case SDL_QUIT: running = false; break;
        default: break;
        }
    }
}
