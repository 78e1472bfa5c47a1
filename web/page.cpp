#include "web/page.h"

#include <emscripten.h>
#include <emscripten/html5.h>
#include <SDL_keyboard.h>   // the key codes app/keys.cpp reads

#include <algorithm>
#include <cctype>
#include <exception>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/demo.h"
#include "app/glstate.h"
#include "app/input.h"
#include "app/options.h"
#include "app/progress.h"
#include "app/settings.h"
#include "core/fatalerror.h"
#include "math/random.h"
#include "timeline/runflags.h"
#include "timeline/silentclock.h"
#include "web/framebuffer.h"
#include "web/gl/fixedgl.h"
#include "web/urlparams.h"
#include "web/webaudioclock.h"

namespace {

class PageShell;

PageOptions options;
std::unique_ptr<Framebuffer> framebuffer;
std::unique_ptr<PageShell> shell;
std::unique_ptr<Demo> demo;
std::unique_ptr<MusicClock> musicClock;
uint32_t pendingWidth = 0, pendingHeight = 0;
std::string message;   // returned to the page; lives until the next call

// The view is the whole canvas: the page letterboxes the canvas itself.
void useView(uint32_t width, uint32_t height)
{
    emscripten_set_canvas_element_size("#canvas", int(width), int(height));
    view_width = width;
    view_height = height;
    framebuffer = std::make_unique<Framebuffer>(width, height, options.antialias);
    resizeGLScene(int(width), int(height));
}

// Before a frame is drawn, so that it is drawn at the canvas's new size.
void takeUpNewSize()
{
    if (pendingWidth && (pendingWidth != framebuffer->width || pendingHeight != framebuffer->height))
        useView(pendingWidth, pendingHeight);
    pendingWidth = pendingHeight = 0;
}

class PageShell : public Demo::Shell {
public:
    // The page's clock starts when the demo starts to play, as a program's would that loaded in
    // no time: the wait for a click is no demo time.
    int64_t wallClockTicks() override { return int64_t(emscripten_get_now() - origin); }

    void pollInput() override
    {
        takeUpNewSize();
        for (auto [key, down] : keys) {
            if (down) keyPressed(key);
            else keyReleased(key);
        }
        keys.clear();
    }

    // A loading frame chosen with frame=N is presented alone and stays on the canvas.
    void showProgress(float percent) override
    {
        drawProgress(percent);
        if (!options.frame || *options.frame == loadingFrames - LOADING_FRAMES) framebuffer->present();
        ++loadingFrames;
    }

    void presentFrame() override { framebuffer->present(); }

    double origin = 0;
    std::vector<std::pair<int, bool>> keys;   // arrived since the last rendered frame
    int32_t loadingFrames = 0;
};

// The keys of the window, by KeyboardEvent.key (the letter, so the layout's own).
int keyCode(std::string key)
{
    if (key.size() == 1) key[0] = char(std::tolower(static_cast<unsigned char>(key[0])));
    const std::pair<const char*, int> keys[] = {
        {"l", SDLK_l}, {"b", SDLK_b}, {"n", SDLK_n}, {"w", SDLK_w}, {"a", SDLK_a}, {"s", SDLK_s}, {"d", SDLK_d},
        {"q", SDLK_q}, {"e", SDLK_e}, {"1", SDLK_1}, {"2", SDLK_2}, {"ArrowUp", SDLK_UP}, {"ArrowDown", SDLK_DOWN},
        {"ArrowLeft", SDLK_LEFT}, {"ArrowRight", SDLK_RIGHT}, {"PageUp", SDLK_PAGEUP}, {"PageDown", SDLK_PAGEDOWN}};
    for (auto [name, code] : keys)
        if (key == name) return code;
    return 0;
}

template <typename Step>
const char* attempt(Step step)
{
    message.clear();
    try {
        step();
    } catch (const std::exception& e) {
        message = e.what();
    }
    return message.c_str();
}

} // namespace

extern "C" {

EMSCRIPTEN_KEEPALIVE const char* velmo_configure(const char* query)
{
    return attempt([&] {
        options = parsePageQuery(query);
        if (options.seed) setRunSeed(*options.seed);
        view_aspect = options.aspect;
        // On the capture clock, as the golden frames of a --writeimages run.
        writeScreenShotMode = options.frame.has_value();
        screen_width = options.width;
        deriveViewGeometry(false);
    });
}

EMSCRIPTEN_KEEPALIVE double velmo_aspect()
{
    return view_aspect;
}

EMSCRIPTEN_KEEPALIVE int velmo_frame_mode()
{
    return options.frame ? 1 : 0;
}

EMSCRIPTEN_KEEPALIVE int velmo_picture_width()
{
    return int(view_width);
}

EMSCRIPTEN_KEEPALIVE int velmo_picture_height()
{
    return int(view_height);
}

EMSCRIPTEN_KEEPALIVE const char* velmo_open(int width, int height)
{
    return attempt([&] {
        EmscriptenWebGLContextAttributes attributes;
        emscripten_webgl_init_context_attributes(&attributes);
        attributes.majorVersion = 2;
        attributes.alpha = false;   // the canvas is opaque, whatever alpha the demo blends with
        attributes.depth = false;   // the framebuffer has its own
        attributes.stencil = false;
        attributes.antialias = false;
        const EMSCRIPTEN_WEBGL_CONTEXT_HANDLE context = emscripten_webgl_create_context("#canvas", &attributes);
        if (context <= 0)
            throw FatalError("This browser offers no WebGL 2, which the demo draws with: try a current Firefox, "
                             "Chrome, Edge or Safari, with hardware acceleration on");
        emscripten_webgl_make_context_current(context);
        initFixedFunctionGL();
        shell = std::make_unique<PageShell>();
        useView(uint32_t(width), uint32_t(height));
        initGLstuff();
    });
}

EMSCRIPTEN_KEEPALIVE void velmo_resize(int width, int height)
{
    pendingWidth = uint32_t(std::max(width, 1));
    pendingHeight = uint32_t(std::max(height, 1));
}

EMSCRIPTEN_KEEPALIVE void velmo_loading(double percent)
{
    takeUpNewSize();
    drawProgress(float(percent));
    framebuffer->present();
}

EMSCRIPTEN_KEEPALIVE const char* velmo_build()
{
    return attempt([] { demo = std::make_unique<Demo>(static_cast<Demo::Shell&>(*shell)); });
}

// On the capture clock a chunk at a time; a later stretch stops one frame short, which
// velmo_play runs once the music can start: the wall clock takes over from there.
EMSCRIPTEN_KEEPALIVE int velmo_fast_forward(int frames)
{
    const bool frameMode = options.frame.has_value();
    const uint32_t target = frameMode ? uint32_t(std::max(*options.frame, 0))
                                      : (options.stretch.first > 0 ? options.stretch.first - 1 : 0);
    const uint32_t next = std::min(target, demo->framesPresented() + uint32_t(frames));
    writeScreenShotMode = true;
    demo->fastForward(next);
    writeScreenShotMode = frameMode;
    return int(target - demo->framesPresented());
}

EMSCRIPTEN_KEEPALIVE const char* velmo_draw_frame()
{
    return attempt([] {
        if (*options.frame < 0) return;   // drawn while loading
        const uint32_t frame = uint32_t(*options.frame);
        SilentClock clock(Stretch{frame, DEMO_FRAMES});
        demo->run(clock, frame + 1);
        if (demo->framesPresented() != frame + 1)
            throw FatalError("The demo ended before frame " + std::to_string(frame));
    });
}

EMSCRIPTEN_KEEPALIVE const char* velmo_play(int sound)
{
    return attempt([&] {
        if (sound) musicClock = std::make_unique<WebAudioClock>(options.stretch);
        else musicClock = std::make_unique<SilentClock>(options.stretch);
        shell->origin = emscripten_get_now();
        demo->fastForward(options.stretch.first);
    });
}

// The passes since the last refresh, up to the next presented frame: a pass that finds the
// clock where the last one left it has nothing to do until the next refresh.
EMSCRIPTEN_KEEPALIVE const char* velmo_refresh()
{
    return attempt([] {
        const uint32_t presented = demo->framesPresented();
        int64_t last = -1;
        while (running && demo->framesPresented() == presented) {
            const int64_t now = shell->wallClockTicks();
            if (now == last) break;
            last = now;
            demo->pass(*musicClock);
        }
    });
}

EMSCRIPTEN_KEEPALIVE int velmo_running()
{
    return running ? 1 : 0;
}

EMSCRIPTEN_KEEPALIVE int velmo_key(const char* key, int down)
{
    const int code = keyCode(key);
    if (code && shell) shell->keys.emplace_back(code, down != 0);
    return code ? 1 : 0;
}

EMSCRIPTEN_KEEPALIVE double velmo_script_seconds()
{
    return musicClock ? double(musicClock->position()) / 1e9 : 0;
}

EMSCRIPTEN_KEEPALIVE int velmo_frames_presented()
{
    return demo ? int(demo->framesPresented()) : 0;
}

} // extern "C"
