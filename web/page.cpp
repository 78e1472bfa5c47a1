#include "web/page.h"

#include <emscripten.h>
#include <emscripten/html5.h>
#include <SDL_keyboard.h>   // the key codes app/keys.cpp reads
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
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
#include "core/clock.h"
#include "core/fatalerror.h"
#include "gfx/texture.h"
#include "gfx/textureimage.h"
#include "math/random.h"
#include "timeline/runflags.h"
#include "timeline/scenescript.h"
#include "timeline/silentclock.h"
#include "web/framebuffer.h"
#include "web/gl/fixedgl.h"
#include "web/urlparams.h"
#include "web/webaudioclock.h"

namespace {

class PageShell;

// Kept across a seek: what the WebGL context holds.
Framebuffer framebuffer;

// The demo and what it runs with: put back with the memory by a seek.
PageOptions options;
std::unique_ptr<PageShell> shell;
std::unique_ptr<Demo> demo;
std::unique_ptr<MusicClock> musicClock;
bool built = false;
uint32_t pendingWidth = 0, pendingHeight = 0;
std::string message;   // returned to the page; lives until the next call

// The view is the whole framebuffer: the page letterboxes the canvas itself.
void useView(uint32_t width, uint32_t height)
{
    framebuffer.resize(width, height);
    view_width = width;
    view_height = height;
    resizeGLScene(int(width), int(height));
}

// Before a frame is drawn, so that it is drawn whole at the canvas's new size.
void takeUpNewSize()
{
    if (pendingWidth && (pendingWidth != framebuffer.width || pendingHeight != framebuffer.height))
        useView(pendingWidth, pendingHeight);
    pendingWidth = pendingHeight = 0;
}

class PageShell : public Demo::Shell {
public:
    // The page's clock starts when the demo starts to play, as a program's would that loaded in
    // no time: the wait for a click is no demo time, and neither is a pause.
    int64_t wallClockTicks() override { return int64_t((pausedAt ? pausedAt : emscripten_get_now()) - origin); }

    // Called just before a frame is drawn.
    void pollInput() override
    {
        drawnAt = globalTime;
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
        if (!options.frame || *options.frame == loadingFrames - LOADING_FRAMES) framebuffer.present();
        ++loadingFrames;
    }

    void presentFrame() override
    {
        framebuffer.present();
        shownAt = drawnAt;
    }

    double origin = 0;
    double pausedAt = 0;   // the time the pause began, 0 while playing
    std::vector<std::pair<int, bool>> keys;   // arrived since the last rendered frame
    int32_t loadingFrames = 0;
    int64_t drawnAt = 0, shownAt = 0;   // demo ms: the frame drawn last, the frame presented last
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

const char* joined(const std::vector<std::string>& lines)
{
    message.clear();
    for (const std::string& line : lines) message += line + "\n";
    return message.c_str();
}

} // namespace

extern "C" {

EMSCRIPTEN_KEEPALIVE const char* velmo_configure(const char* query)
{
    return attempt([&] {
        options = parsePageQuery(query);
        // A seed of its own when the address has none, so that every frame of this play can be
        // reached again, by a seek or by another instance of the demo.
        setRunSeed(options.seed ? *options.seed : uint32_t(emscripten_get_now() * 1000.0));
        view_aspect = options.aspect;
        // On the capture clock, as the golden frames of a --writeimages run.
        writeScreenShotMode = options.frame.has_value();
        if (options.frame) {
            screen_width = options.width;
            deriveViewGeometry(false);
        }
    });
}

EMSCRIPTEN_KEEPALIVE const char* velmo_notices()
{
    return joined(options.notices);
}

EMSCRIPTEN_KEEPALIVE uint32_t velmo_seed()
{
    return runSeed();
}

EMSCRIPTEN_KEEPALIVE double velmo_aspect()
{
    return view_aspect;
}

EMSCRIPTEN_KEEPALIVE int velmo_frame()
{
    return options.frame ? *options.frame : -LOADING_FRAMES - 1;
}

EMSCRIPTEN_KEEPALIVE int velmo_from()
{
    return int(options.stretch.first);
}

EMSCRIPTEN_KEEPALIVE int velmo_to()
{
    return int(options.stretch.end);
}

EMSCRIPTEN_KEEPALIVE int velmo_picture_width()
{
    return int(view_width);
}

EMSCRIPTEN_KEEPALIVE int velmo_picture_height()
{
    return int(view_height);
}

EMSCRIPTEN_KEEPALIVE const char* velmo_open(const char* canvas, int width, int height)
{
    return attempt([&] {
        EmscriptenWebGLContextAttributes attributes;
        emscripten_webgl_init_context_attributes(&attributes);
        attributes.majorVersion = 2;
        attributes.alpha = false;   // the canvas is opaque, whatever alpha the demo blends with
        attributes.depth = false;   // the framebuffer has its own
        attributes.stencil = false;
        attributes.antialias = false;
        const EMSCRIPTEN_WEBGL_CONTEXT_HANDLE context = emscripten_webgl_create_context(canvas, &attributes);
        if (context <= 0)
            throw FatalError("This browser offers no WebGL 2, which the demo draws with: try a current Firefox, "
                             "Chrome, Edge or Safari, with hardware acceleration on");
        emscripten_webgl_make_context_current(context);
        initFixedFunctionGL();
        shell = std::make_unique<PageShell>();
        std::strncpy(framebuffer.canvas, canvas, sizeof framebuffer.canvas - 1);
        framebuffer.samples = options.antialias;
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
    framebuffer.present();
}

EMSCRIPTEN_KEEPALIVE void velmo_provide_texture(uint32_t kind, uint32_t size, const uint8_t* bytes, uint32_t length)
{
    provideTextureImage(kind, size, std::vector<uint8_t>(bytes, bytes + length));
}

EMSCRIPTEN_KEEPALIVE const char* velmo_build()
{
    return attempt([] { demo = std::make_unique<Demo>(static_cast<Demo::Shell&>(*shell), Demo::Stepwise{}); });
}

EMSCRIPTEN_KEEPALIVE const char* velmo_build_step()
{
    return attempt([] { built = !demo->buildStep(); });
}

EMSCRIPTEN_KEEPALIVE int velmo_built()
{
    return built ? 1 : 0;
}

// On the capture clock, in runs of frames sized by how long the last run took, until the time
// is up: a run pays for a few WebGL queries (Demo::fastForward).
EMSCRIPTEN_KEEPALIVE int velmo_fast_forward(int frame, double milliseconds)
{
    const uint32_t target = uint32_t(std::clamp(frame, 0, int(DEMO_FRAMES)));
    const double until = emscripten_get_now() + milliseconds;
    const bool capture = writeScreenShotMode;
    writeScreenShotMode = true;
    uint32_t run = 4;
    for (double now = emscripten_get_now(); demo->framesPresented() < target && running && now < until;) {
        demo->fastForward(std::min(target, demo->framesPresented() + run));
        const double took = emscripten_get_now() - now;
        now += took;
        const double perFrame = std::max(took / run, 0.01);
        // At most doubled: the frames ahead may cost many times those behind.
        run = uint32_t(std::clamp((until - now) / perFrame * 0.8, 1.0, std::min(2.0 * run, 1000.0)));
    }
    writeScreenShotMode = capture;
    return int(target - std::min(target, demo->framesPresented()));
}

// The passes a capture runs for the frame, presented; real time can take over after it.
EMSCRIPTEN_KEEPALIVE const char* velmo_hold_frame(int frame)
{
    return attempt([&] {
        if (frame < 0) return;   // drawn while loading
        const bool capture = writeScreenShotMode;
        writeScreenShotMode = true;
        SilentClock clock(Stretch{uint32_t(frame), DEMO_FRAMES});
        demo->run(clock, uint32_t(frame) + 1);
        writeScreenShotMode = capture;
        if (demo->framesPresented() != uint32_t(frame) + 1)
            throw FatalError("The demo ended before frame " + std::to_string(frame));
    });
}

EMSCRIPTEN_KEEPALIVE const char* velmo_play(int sound, int frame)
{
    return attempt([&] {
        const Stretch stretch{uint32_t(frame), options.stretch.end};
        if (sound) musicClock = std::make_unique<WebAudioClock>(stretch);
        else musicClock = std::make_unique<SilentClock>(stretch);
        shell->origin = emscripten_get_now();
        shell->pausedAt = 0;
        if (demo->framesPresented() < uint32_t(frame)) demo->fastForward(uint32_t(frame));
        else demo->continueInRealTime();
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

EMSCRIPTEN_KEEPALIVE void velmo_pause(int paused)
{
    if (!shell || bool(paused) == (shell->pausedAt != 0)) return;
    const double now = emscripten_get_now();
    if (paused) {
        shell->pausedAt = now;
    } else {
        shell->origin += now - shell->pausedAt;
        shell->pausedAt = 0;
    }
}

EMSCRIPTEN_KEEPALIVE int velmo_running()
{
    return running ? 1 : 0;
}

EMSCRIPTEN_KEEPALIVE int velmo_frames_presented()
{
    return demo ? int(demo->framesPresented()) : 0;
}

EMSCRIPTEN_KEEPALIVE double velmo_shown_seconds()
{
    return shell ? double(shell->shownAt) / 1000 : 0;
}

EMSCRIPTEN_KEEPALIVE int velmo_key(const char* key, int down)
{
    const int code = keyCode(key);
    if (code && shell) shell->keys.emplace_back(code, down != 0);
    return code ? 1 : 0;
}

EMSCRIPTEN_KEEPALIVE int velmo_event_count()
{
    return int(SceneScript::events.size());
}

EMSCRIPTEN_KEEPALIVE double velmo_event_seconds(int event)
{
    return double(SceneScript::events[size_t(event)].seconds);
}

EMSCRIPTEN_KEEPALIVE const uint32_t* velmo_kept()
{
    static uint32_t regions[6];
    const ContextBytes gl = fixedFunctionContext();
    regions[0] = uint32_t(reinterpret_cast<uintptr_t>(gl.data));
    regions[1] = uint32_t(gl.size);
    regions[2] = uint32_t(reinterpret_cast<uintptr_t>(&framebuffer));
    regions[3] = uint32_t(sizeof framebuffer);
    return regions;
}

EMSCRIPTEN_KEEPALIVE uint32_t velmo_memory_end()
{
    return uint32_t(reinterpret_cast<uintptr_t>(sbrk(0)));
}

EMSCRIPTEN_KEEPALIVE void velmo_reserve(uint32_t bytes)
{
    const uint32_t end = velmo_memory_end();
    if (bytes > end) std::free(std::malloc(bytes - end));
}

// The memory put back is another moment's, maybe another instance's: the view is this page's.
EMSCRIPTEN_KEEPALIVE const char* velmo_restored()
{
    return attempt([] {
        pendingWidth = pendingHeight = 0;
        view_width = framebuffer.width;
        view_height = framebuffer.height;
        resizeGLScene(int(framebuffer.width), int(framebuffer.height));
        musicClock.reset();
    });
}

EMSCRIPTEN_KEEPALIVE const char* velmo_context_restored()
{
    return attempt([] {
        initFixedFunctionGL();
        framebuffer.remake();
    });
}

EMSCRIPTEN_KEEPALIVE double velmo_script_seconds()
{
    return musicClock ? double(musicClock->position()) / 1e9 : 0;
}

} // extern "C"
