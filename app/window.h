#pragma once
// The SDL 1.2 OpenGL window. The view inside it and the fixed GL state are app/glstate.h.
#include <string>

#include "app/glstate.h"

// SDL for the run: SDL_Init(0xFFFF) on construction (FatalError "Failed to initialize SDL: "
// + SDL's reason), SDL_Quit on destruction. Held as an object so that a fatal error after the
// window opened still gives a full-screen desktop its video mode back.
class SdlSession {
public:
    SdlSession();
    ~SdlSession();
    SdlSession(const SdlSession&) = delete;
    SdlSession& operator=(const SdlSession&) = delete;
};

// Throws FatalError "Failed to open OpenGL window: " + SDL's reason.
void createGLWindow(const std::string& title, int width, int height, int bits, bool fullscreen);
std::string getSDLError();
void swapBuffers();
