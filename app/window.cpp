/*
 * Wraps SDL 1.2: a session object that pairs SDL_Init with SDL_Quit, and a window call that asks
 * for a double-buffered OpenGL mode with 5-6-5 colour and 16-bit depth, opens it, and sizes the GL
 * scene to it.
 */
#include "app/window.h"

#include <SDL.h>

#include "core/fatalerror.h"

SdlSession::SdlSession()
{
    if (SDL_Init(0xFFFF) < 0) throw FatalError("Failed to initialize SDL: " + getSDLError());
}

SdlSession::~SdlSession()
{
    SDL_Quit();
}

std::string getSDLError()
{
    return SDL_GetError();
}

void createGLWindow(const std::string& title, int width, int height, int bits, bool fullscreen)
{
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 5);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 6);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 5);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 16);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_WM_SetCaption(title.c_str(), nullptr);

    Uint32 flags = SDL_OPENGL;
    if (fullscreen) {
        flags |= SDL_FULLSCREEN;
        SDL_ShowCursor(SDL_DISABLE);
    }
    if (!SDL_SetVideoMode(width, height, bits, flags))
        throw FatalError("Failed to open OpenGL window: " + getSDLError());
    // Only after the mode is set, because SDL 1.2 creates the GL context there.
    resizeGLScene(width, height);
}

void swapBuffers()
{
    SDL_GL_SwapBuffers();
}
