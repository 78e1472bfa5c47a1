#include "web/framebuffer.h"

#include <webgl/webgl1.h>
#include <webgl/webgl2.h>

#include <string>

#include "core/fatalerror.h"

Framebuffer::Framebuffer(uint32_t width, uint32_t height, uint32_t samples)
    : width(width), height(height), samples(samples)
{
    GLint maxSize = 0, maxSamples = 0;
    emscripten_glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &maxSize);
    emscripten_glGetIntegerv(GL_MAX_SAMPLES, &maxSamples);
    if (width > uint32_t(maxSize) || height > uint32_t(maxSize))
        throw FatalError("A picture of " + std::to_string(width) + " x " + std::to_string(height) +
                         " pixels is more than this browser's WebGL holds (" + std::to_string(maxSize) + " a side)");
    if (samples > uint32_t(maxSamples))
        throw FatalError("antialias=" + std::to_string(samples) + ": this browser's WebGL offers " +
                         std::to_string(maxSamples) + " samples per pixel at most");

    emscripten_glGenFramebuffers(1, &framebuffer);
    emscripten_glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    emscripten_glGenRenderbuffers(1, &color);
    emscripten_glBindRenderbuffer(GL_RENDERBUFFER, color);
    emscripten_glRenderbufferStorageMultisample(GL_RENDERBUFFER, GLsizei(samples), GL_RGBA8, GLsizei(width), GLsizei(height));
    emscripten_glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, color);
    emscripten_glGenRenderbuffers(1, &depth);
    emscripten_glBindRenderbuffer(GL_RENDERBUFFER, depth);
    emscripten_glRenderbufferStorageMultisample(GL_RENDERBUFFER, GLsizei(samples), GL_DEPTH_COMPONENT24, GLsizei(width),
                                                GLsizei(height));
    emscripten_glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth);
    const GLenum status = emscripten_glCheckFramebufferStatus(GL_FRAMEBUFFER);
    if (status != GL_FRAMEBUFFER_COMPLETE)
        throw FatalError("The page's framebuffer of " + std::to_string(width) + " x " + std::to_string(height) +
                         " pixels with " + std::to_string(samples) + " samples is incomplete (status " +
                         std::to_string(status) + ")");
}

Framebuffer::~Framebuffer()
{
    emscripten_glBindFramebuffer(GL_FRAMEBUFFER, 0);
    emscripten_glDeleteRenderbuffers(1, &color);
    emscripten_glDeleteRenderbuffers(1, &depth);
    emscripten_glDeleteFramebuffers(1, &framebuffer);
}

void Framebuffer::present()
{
    emscripten_glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
    emscripten_glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    emscripten_glBlitFramebuffer(0, 0, GLint(width), GLint(height), 0, 0, GLint(width), GLint(height), GL_COLOR_BUFFER_BIT,
                                 GL_NEAREST);
    emscripten_glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
}
