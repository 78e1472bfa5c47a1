/*
 * Builds the demo's objects on the current GL context and drives its frame loop. The constructor
 * makes the random tables and the scene, and buildStep finishes building one step at a time; the
 * scene script is created only once the scene reports that it is done. Demo serves as the frame
 * loop's hooks, so each loop pass calls back into the music, script, render and present methods
 * here. The music hooks and runScript use `clock`, which is set only while run, pass or
 * fastForward runs the loop. fastForward swaps in a silent clock and discards pixels, then
 * restores the state and hands over to a capture or to real time.
 */
#include "app/demo.h"

#define GL_GLEXT_PROTOTYPES
#include <GL/gl.h>
#include <GL/glext.h>

#include "app/interrupt.h"
#include "core/perlinnoise.h"
#include "math/precalcrandom.h"
#include "scene/mesh.h"
#include "timeline/musicclock.h"
#include "timeline/runflags.h"
#include "timeline/scene.h"
#include "timeline/scenescript.h"
#include "timeline/silentclock.h"

namespace {

// Everything drawn is thrown away before it becomes pixels. Contexts older than OpenGL 3.0 lack
// the rasterizer switch; an empty scissor box fills nothing there (the scene never scissors).
void discardPixels(bool discard)
{
    if (discard) {
        // Clears up to eight pending errors, so that the check after glEnable sees only the error
        // that glEnable raised.
        for (int i = 0; i < 8 && glGetError() != GL_NO_ERROR; ++i) {}
        glEnable(GL_RASTERIZER_DISCARD);
        // No error means the context knows the rasterizer switch; otherwise the zero-sized scissor
        // box takes its place.
        if (glGetError() == GL_NO_ERROR) return;
        glEnable(GL_SCISSOR_TEST);
        glScissor(0, 0, 0, 0);
    } else {
        // Both are switched off, since either one may have been used.
        glDisable(GL_RASTERIZER_DISCARD);
        glDisable(GL_SCISSOR_TEST);
        // Clears the invalid-enum error that disabling the rasterizer switch raises on contexts
        // without it.
        glGetError();
    }
}

} // namespace

Demo::Demo(Shell& shell) : Demo(shell, Stepwise{})
{
    // Runs every build step at once, so a scene script exists when this constructor returns.
    while (buildStep()) {}
}

Demo::Demo(Shell& shell, Stepwise) : shell(shell)
{
    randomTables = std::make_unique<PrecalcRandom>();
    // The destructor clears this global only while it still points at these tables.
    precalcRandom = randomTables.get();
    reseed(2);
    scenePtr = std::make_unique<Scene>();
}

bool Demo::buildStep()
{
    // Once the script exists, building is over, and later calls return false without touching the
    // scene.
    if (script) return false;
    if (scenePtr->buildStep([&](float percent) { shell.showProgress(percent); })) return true;
    // The script is made only from the finished scene.
    script = std::make_unique<SceneScript>(*scenePtr);
    return false;
}

Demo::~Demo()
{
    // The script goes first because it was built from the scene.
    script.reset();
    scenePtr.reset();
    if (precalcRandom == randomTables.get()) precalcRandom = nullptr;
}

void Demo::startLoop()
{
    if (loopStarted) return;
    loop.start();
    loopStarted = true;
}

void Demo::fastForward(uint32_t frame)
{
    // A frame already reached leaves everything as it is, including the music and the clocks.
    if (loop.frameCount >= frame) return;
    const bool capture = writeScreenShotMode;
    // Capture mode is forced for the passes and is restored from `capture` afterwards.
    writeScreenShotMode = true;
    SilentClock silent;
    // The silent clock lives on this stack frame, so `clock` is cleared before the function
    // returns.
    clock = &silent;
    startLoop();
    fastForwarding = true;
    discardPixels(true);
    meshGeometryOn = false;
    while (loop.frameCount < frame && running && !interruptSignal()) loop.mainLoop();
    meshGeometryOn = true;
    discardPixels(false);
    fastForwarding = false;
    clock = nullptr;
    writeScreenShotMode = capture;
    // A capture only restarts its music; otherwise the demo clock resumes from the wall clock.
    if (capture) loop.restartMusic();
    else continueInRealTime();
}

void Demo::continueInRealTime()
{
    loop.restartMusic();
    loop.continueOnWallClock();
}

void Demo::run(MusicClock& musicClock, uint32_t end)
{
    startLoop();
    while (running && !interruptSignal() && !(writeScreenShotMode && loop.frameCount >= end)) pass(musicClock);
}

void Demo::pass(MusicClock& musicClock)
{
    // `clock` points at musicClock only while this one mainLoop call runs.
    clock = &musicClock;
    startLoop();
    loop.mainLoop();
    clock = nullptr;
}

void Demo::startMusic()
{
    clock->play();
}

void Demo::pollMusic()
{
    clock->updatePosition();
}

void Demo::runScript()
{
    script->run(clock->position());
}

void Demo::renderFrame(int64_t step)
{
    shell.pollInput();
    scenePtr->render(step);
}

void Demo::presentFrame()
{
    // Frames drawn during a fast-forward are never handed to the shell.
    if (!fastForwarding) shell.presentFrame();
}
