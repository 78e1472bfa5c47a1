/*
 * Browser-side Framebuffer methods. resize checks the requested size and sample count against
 * WebGL's limits, then builds a new framebuffer with multisampled colour and depth renderbuffers
 * and deletes the previous objects. remake clears the stored names after a lost context and
 * rebuilds at the recorded size. present matches the canvas size, blits the picture onto the
 * default framebuffer, and rebinds the demo's framebuffer for drawing.
 */
#include "web/framebuffer.h"

#include <emscripten/html5.h>
#include <webgl/webgl1.h>
#include <webgl/webgl2.h>

#include <string>

#include "core/fatalerror.h"

void Framebuffer::resize(uint32_t newWidth, uint32_t newHeight)
{
    // Both limits are checked before anything is created, so a throw here leaves the current
    // buffers and size untouched.
    GLint maxSize = 0, maxSamples = 0;
    emscripten_glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &maxSize);
    emscripten_glGetIntegerv(GL_MAX_SAMPLES, &maxSamples);
    if (newWidth > uint32_t(maxSize) || newHeight > uint32_t(maxSize))
        throw FatalError("A picture of " + std::to_string(newWidth) + " x " + std::to_string(newHeight) +
                         " pixels is more than this browser's WebGL holds (" + std::to_string(maxSize) + " a side)");
    if (samples > uint32_t(maxSamples))
        throw FatalError("antialias=" + std::to_string(samples) + ": this browser's WebGL offers " +
                         std::to_string(maxSamples) + " samples per pixel at most");

    // On the first call, or after remake, these names are 0, which GL's delete calls ignore.
    const GLuint old[3] = {framebuffer, color, depth};
    emscripten_glGenFramebuffers(1, &framebuffer);
    emscripten_glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    emscripten_glGenRenderbuffers(1, &color);
    emscripten_glBindRenderbuffer(GL_RENDERBUFFER, color);
    emscripten_glRenderbufferStorageMultisample(GL_RENDERBUFFER, GLsizei(samples), GL_RGBA8, GLsizei(newWidth),
                                                GLsizei(newHeight));
    emscripten_glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, color);
    emscripten_glGenRenderbuffers(1, &depth);
    emscripten_glBindRenderbuffer(GL_RENDERBUFFER, depth);
    emscripten_glRenderbufferStorageMultisample(GL_RENDERBUFFER, GLsizei(samples), GL_DEPTH_COMPONENT24,
                                                GLsizei(newWidth), GLsizei(newHeight));
    emscripten_glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth);
    const GLenum status = emscripten_glCheckFramebufferStatus(GL_FRAMEBUFFER);
    emscripten_glDeleteFramebuffers(1, &old[0]);
    // Colour and depth sit next to each other in old, so one call deletes both renderbuffers.
    emscripten_glDeleteRenderbuffers(2, &old[1]);
    // The new size is recorded before the status check, so it holds even when the throw below
    // happens.
    width = newWidth;
    height = newHeight;
    if (status != GL_FRAMEBUFFER_COMPLETE)
        throw FatalError("The page's framebuffer of " + std::to_string(width) + " x " + std::to_string(height) +
                         " pixels with " + std::to_string(samples) + " samples is incomplete (status " +
                         std::to_string(status) + ")");
}

void Framebuffer::remake()
{
    framebuffer = color = depth = 0;   // the lost context took them
    resize(width, height);
}

void Framebuffer::present()
{
    int canvasWidth = 0, canvasHeight = 0;
    emscripten_get_canvas_element_size(canvas, &canvasWidth, &canvasHeight);
    if (uint32_t(canvasWidth) != width || uint32_t(canvasHeight) != height)
        emscripten_set_canvas_element_size(canvas, int(width), int(height));
    emscripten_glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
    emscripten_glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    // Source and destination rectangles are equal, so this copies one-to-one and resolves the
    // samples into the canvas.
    emscripten_glBlitFramebuffer(0, 0, GLint(width), GLint(height), 0, 0, GLint(width), GLint(height), GL_COLOR_BUFFER_BIT,
                                 GL_NEAREST);
    // Binding GL_FRAMEBUFFER resets both read and draw targets, so the next frame draws into the
    // demo's buffer again.
    emscripten_glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
}
