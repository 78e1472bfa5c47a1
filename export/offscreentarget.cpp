// The framebuffer functions are core since OpenGL 3.0 and exported by libGL.
#define GL_GLEXT_PROTOTYPES
#include "export/offscreentarget.h"

// Keeps Xlib out: the context needs no X display.
#define EGL_NO_X11
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/glext.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "core/fatalerror.h"

namespace {

// Whether a space-separated extension list names `name`.
bool hasExtension(const char* list, const std::string& name)
{
    // A null list reads as empty. Whole words are compared, so a name that only prefixes another
    // does not match.
    std::istringstream words(list ? list : "");
    std::string word;
    while (words >> word)
        if (word == name) return true;
    return false;
}

std::string glErrorName(GLenum error)
{
    switch (error) {
    case GL_INVALID_ENUM: return "GL_INVALID_ENUM";
    case GL_INVALID_VALUE: return "GL_INVALID_VALUE";
    case GL_INVALID_OPERATION: return "GL_INVALID_OPERATION";
    case GL_INVALID_FRAMEBUFFER_OPERATION: return "GL_INVALID_FRAMEBUFFER_OPERATION";
    case GL_OUT_OF_MEMORY: return "GL_OUT_OF_MEMORY";
    case GL_CONTEXT_LOST: return "GL_CONTEXT_LOST (the context was lost)";
    default: {
        char text[32];
        // Codes this switch does not name are shown in hex.
        std::snprintf(text, sizeof text, "GL error 0x%04x", error);
        return text;
    }
    }
}

std::string eglErrorText()
{
    char text[32];
    // eglGetError also resets EGL's error, so this must run right after the failing call and
    // before any other EGL call.
    std::snprintf(text, sizeof text, "EGL error 0x%04X", unsigned(eglGetError()));
    return text;
}

std::string sizeText(uint32_t width, uint32_t height)
{
    return std::to_string(width) + "x" + std::to_string(height);
}

// An initialized display on a hardware device (EGL_EXT_device_enumeration), or EGL_NO_DISPLAY
// when there is none: Mesa's software device is left to the surfaceless platform.
EGLDisplay gpuDisplay()
{
    // EGL_NO_DISPLAY asks for the client extensions, which are needed before any display exists.
    const char* clientExtensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    if (!hasExtension(clientExtensions, "EGL_EXT_device_enumeration") ||
        !hasExtension(clientExtensions, "EGL_EXT_platform_device"))
        return EGL_NO_DISPLAY;
    auto queryDevices = reinterpret_cast<PFNEGLQUERYDEVICESEXTPROC>(eglGetProcAddress("eglQueryDevicesEXT"));
    auto queryDeviceString =
        reinterpret_cast<PFNEGLQUERYDEVICESTRINGEXTPROC>(eglGetProcAddress("eglQueryDeviceStringEXT"));
    if (!queryDevices || !queryDeviceString) return EGL_NO_DISPLAY;
    // At most 16 devices are looked at; count says how many entries were filled.
    EGLDeviceEXT devices[16];
    EGLint count = 0;
    if (!queryDevices(16, devices, &count)) return EGL_NO_DISPLAY;
    for (EGLint i = 0; i < count; ++i) {
        if (hasExtension(queryDeviceString(devices[i], EGL_EXTENSIONS), "EGL_MESA_device_software")) continue;
        EGLDisplay display = eglGetPlatformDisplay(EGL_PLATFORM_DEVICE_EXT, devices[i], nullptr);
        // The first hardware device whose display initializes is used; a device that fails is
        // passed over for the next one.
        if (display != EGL_NO_DISPLAY && eglInitialize(display, nullptr, nullptr)) return display;
    }
    return EGL_NO_DISPLAY;
}

} // namespace

OffscreenTarget::OffscreenTarget(uint32_t width, uint32_t height, uint32_t samples, bool fewerSamplesWillDo)
    : OffscreenTarget(width, height, samples, fewerSamplesWillDo, true)
{
}

OffscreenTarget::OffscreenTarget(uint32_t width, uint32_t height, uint32_t samples, bool fewerSamplesWillDo,
                                 bool framebuffers)
    : width(width), height(height), samples(samples)
{
    // A constructor that throws never runs its destructor, so release undoes whichever steps
    // completed before the throw.
    try {
        makeContext();
        checkLimits(fewerSamplesWillDo);
        if (framebuffers) makeFramebuffers();
    } catch (...) {
        release();
        throw;
    }
}

void OffscreenTarget::checkOffered(uint32_t width, uint32_t height, uint32_t samples, bool fewerSamplesWillDo)
{
    // The temporary makes the context and checks the limits, throwing what a real target would,
    // and is released at the end of the statement. Any lowered sample count is discarded with it.
    OffscreenTarget(width, height, samples, fewerSamplesWillDo, false);
}

OffscreenTarget::~OffscreenTarget()
{
    release();
}

void OffscreenTarget::release()
{
    // glDelete* ignores names of 0, so the resolve objects of a single-sampled target need no
    // separate test.
    if (framebuffer) {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        const GLuint framebuffers[] = {framebuffer, resolveFramebuffer};
        const GLuint renderbuffers[] = {colour, depth, resolveColour};
        glDeleteFramebuffers(2, framebuffers);
        glDeleteRenderbuffers(3, renderbuffers);
    }
    if (context) {
        // The context is made not current before it is destroyed.
        eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        eglDestroyContext(display, context);
    }
    // makeContext sets display to nullptr when no display could be initialized, so terminate runs
    // only on one that was.
    if (display) eglTerminate(display);
    eglReleaseThread();
    // Reset so that calling release again does nothing.
    framebuffer = resolveFramebuffer = colour = depth = resolveColour = 0;
    context = display = nullptr;
}

void OffscreenTarget::makeContext()
{
    // A hardware device first; Mesa's surfaceless platform only when there is none.
    display = gpuDisplay();
    if (display == EGL_NO_DISPLAY) {
        display = eglGetPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        if (display == EGL_NO_DISPLAY || !eglInitialize(display, nullptr, nullptr)) {
            const std::string reason = eglErrorText();
            display = nullptr;
            throw FatalError("Cannot render offscreen: EGL found neither a GPU nor Mesa's surfaceless platform (" +
                             reason + ")");
        }
    }
    // Needed because the context is made current with EGL_NO_SURFACE.
    if (!hasExtension(eglQueryString(display, EGL_EXTENSIONS), "EGL_KHR_surfaceless_context"))
        throw FatalError("Cannot render offscreen: this EGL cannot make a context current without a surface");
    if (!eglBindAPI(EGL_OPENGL_API))
        throw FatalError("Cannot render offscreen: this EGL offers no OpenGL (" + eglErrorText() + ")");
    // No surface is ever made, so any surface type will do.
    const EGLint attributes[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_SURFACE_TYPE, 0, EGL_NONE};
    EGLConfig config = nullptr;
    EGLint configs = 0;
    if (!eglChooseConfig(display, attributes, &config, 1, &configs) || configs == 0)
        throw FatalError("Cannot render offscreen: EGL has no OpenGL configuration (" + eglErrorText() + ")");
    // No version asked for: the compatibility profile the fixed-function scene needs.
    context = eglCreateContext(display, config, EGL_NO_CONTEXT, nullptr);
    if (context == EGL_NO_CONTEXT) {
        context = nullptr;
        throw FatalError("Cannot render offscreen: no OpenGL context (" + eglErrorText() + ")");
    }
    if (!eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context))
        throw FatalError("Cannot render offscreen: the OpenGL context cannot be made current (" + eglErrorText() +
                         ")");
    const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    glDescription = std::string(renderer ? renderer : "?") + " (OpenGL " + (version ? version : "?") + ")";
    // atoi reads the leading major number: "4.6 (Compatibility Profile) …" gives 4.
    if (!version || std::atoi(version) < 3)
        throw FatalError("Cannot render offscreen: framebuffer objects need OpenGL 3.0; " + glDescription +
                         " is older");
}

void OffscreenTarget::checkLimits(bool fewerSamplesWillDo)
{
    GLint renderbufferSize = 0, viewport[2] = {0, 0};
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &renderbufferSize);
    glGetIntegerv(GL_MAX_VIEWPORT_DIMS, viewport);
    // The stricter of the two limits holds: a renderbuffer limit of 16384 and a viewport limit of
    // 32768 allow 16384.
    const uint32_t maxWidth = uint32_t(std::min(renderbufferSize, viewport[0]));
    const uint32_t maxHeight = uint32_t(std::min(renderbufferSize, viewport[1]));
    if (width > maxWidth || height > maxHeight)
        throw FatalError("Cannot render a video of " + sizeText(width, height) + " pixels: " + glDescription +
                         " renders at most " + sizeText(maxWidth, maxHeight));
    if (samples == 0) return;
    GLint maxSamples = 0;
    glGetIntegerv(GL_MAX_SAMPLES, &maxSamples);
    // With fewerSamplesWillDo, an excess request falls to the maximum, or to 0 (no multisampling)
    // when the maximum is below 2. For example, 16 asked against a maximum of 8 gives 8. Otherwise
    // the next test throws.
    if (samples > uint32_t(maxSamples) && fewerSamplesWillDo) samples = maxSamples >= 2 ? uint32_t(maxSamples) : 0;
    if (samples > uint32_t(maxSamples))
        throw FatalError("Cannot anti-alias with " + std::to_string(samples) + " samples: " + glDescription +
                         " offers at most " + std::to_string(maxSamples));
}

void OffscreenTarget::makeFramebuffers()
{
    // A count of 0 gives single-sampled storage; any other count gives multisampled storage with
    // that many samples.
    auto storage = [&](GLuint& renderbuffer, GLenum format, uint32_t count) {
        glGenRenderbuffers(1, &renderbuffer);
        glBindRenderbuffer(GL_RENDERBUFFER, renderbuffer);
        if (count) glRenderbufferStorageMultisample(GL_RENDERBUFFER, GLsizei(count), format, GLsizei(width), GLsizei(height));
        else glRenderbufferStorage(GL_RENDERBUFFER, format, GLsizei(width), GLsizei(height));
    };
    // Any GL error queued since the last glGetError counts, as does the completeness of the
    // framebuffer bound at that moment.
    auto check = [&](const char* what) {
        const GLenum error = glGetError();
        const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
        if (error != GL_NO_ERROR || status != GL_FRAMEBUFFER_COMPLETE) {
            char codes[64];
            std::snprintf(codes, sizeof codes, "GL error 0x%04X, status 0x%04X", unsigned(error), unsigned(status));
            throw FatalError(std::string("Cannot make the ") + what + " framebuffer of " + sizeText(width, height) +
                             " pixels on " + glDescription + ": " + codes);
        }
    };

    // Depth as the window's: 24 bits.
    storage(colour, GL_RGBA8, samples);
    storage(depth, GL_DEPTH_COMPONENT24, samples);
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth);
    check(samples ? "multisampled" : "offscreen");
    // A window's pixels are stored top row first and its drivers rasterize with y flipped,
    // which moves edge pixels; drawing the framebuffer the same way gives the window's frames.
    GLint major = 0, minor = 0;
    glGetIntegerv(GL_MAJOR_VERSION, &major);
    glGetIntegerv(GL_MINOR_VERSION, &minor);
    // glClipControl is core from OpenGL 4.5. Below that, nothing is flipped and topRowFirst stays
    // false.
    if (major > 4 || (major == 4 && minor >= 5)) {
        glClipControl(GL_UPPER_LEFT, GL_NEGATIVE_ONE_TO_ONE);
        topRowFirst = true;
    }
    // The resolve target is single-sampled and colour only, since only colour is read back.
    if (samples) {
        storage(resolveColour, GL_RGBA8, 0);
        glGenFramebuffers(1, &resolveFramebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, resolveFramebuffer);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, resolveColour);
        check("resolve");
        // The multisampled framebuffer stays bound, so the scene draws into it.
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    }
}

std::vector<uint8_t> OffscreenTarget::readFrame()
{
    // Errors of the drawing are the scene's business, but not a frame drawn without memory or
    // without its context; every error of the readback is ours. Never a frame of zeros.
    for (GLenum e; (e = glGetError()) != GL_NO_ERROR;)
        if (e == GL_OUT_OF_MEMORY || e == GL_CONTEXT_LOST) throw FatalError("Drawing the frame failed: " + glErrorName(e) + " (" + glDescription + ").");
    const GLint w = GLint(width), h = GLint(height);
    // Three bytes per pixel: 1920 × 816 gives 4,700,160 bytes.
    std::vector<uint8_t> pixels(size_t(width) * height * 3);
    // resolveFramebuffer is non-zero only when the target is multisampled. The blit resolves the
    // samples into it, and the read then comes from it.
    if (resolveFramebuffer) {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, resolveFramebuffer);
        glBlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, resolveFramebuffer);
    }
    // Rows are packed without padding: an 817-pixel row is 2451 bytes, which the default alignment
    // of 4 would pad to 2452.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, w, h, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
    const GLenum error = glGetError();
    // Rebinds the drawing framebuffer for both reading and drawing before the next frame, even
    // when the read failed.
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    if (error != GL_NO_ERROR)
        throw FatalError("Reading the frame back failed: " + glErrorName(error) + " (" + glDescription + ").");
    // Under the flipped clip control, rows come back in the opposite order, so they are reversed
    // to match the order of an unflipped target.
    if (topRowFirst) {
        const size_t row = size_t(width) * 3;
        // Rows are swapped in pairs from the outside in; with an odd height, the middle row stays
        // where it is.
        for (size_t top = 0, bottom = size_t(height) - 1; top < bottom; ++top, --bottom)
            std::swap_ranges(pixels.begin() + top * row, pixels.begin() + (top + 1) * row, pixels.begin() + bottom * row);
    }
    return pixels;
}
