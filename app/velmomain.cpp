#include "app/velmomain.h"

#include <GL/gl.h>
#include <SDL.h>
#include <cstdio>

#include "app/capture.h"
#include "app/input.h"
#include "app/interrupt.h"
#include "app/options.h"
#include "app/progress.h"
#include "app/settings.h"
#include "app/window.h"
#include "core/datafiles.h"
#include "export/videoexport.h"
#include "timeline/chunkplan.h"
#include "timeline/musicclock.h"

namespace {

// What --chunk I/N renders for each I, as the picture of an export of this size would take it.
void printChunkPlan(const StartOptions& options)
{
    deriveVideoGeometry(options.lossless);
    const Stretch& s = options.stretch;
    const ChunkPlan plan(s, options.chunkPlanCount, view_width, view_height);
    std::printf("%u chunks of frames %u-%u at %ux%u:\n", plan.count(), s.first, s.end - 1, view_width, view_height);
    for (uint32_t i = 0; i < plan.count(); ++i) {
        const Stretch c = plan.chunk(i);
        std::printf("--chunk %u/%u: frames %u-%u (%.2f s to %.2f s), %.1f %% of the work\n", i, plan.count(),
                    c.first, c.end - 1, c.startNs() / 1e9, c.endNs() / 1e9, 100 * plan.share(i));
    }
}

} // namespace

VelmoMain::VelmoMain(const std::vector<std::string>& args, const std::vector<bool>& libraryArgs)
{
    StartOptions options = parseOptions(args, libraryArgs);
    if (options.help) return;
    if (options.chunkPlanCount) {
        printChunkPlan(options);
        return;
    }
    if (!writeVideoFile.empty()) {
        // No SDL, no window, no sound: the export renders offscreen.
        VideoExport video(options);
        status = video.exitStatus();
        // A join or a dry run draws nothing. The line ends, as every line of an export's output
        // does (logs, Slurm's output files); a window run's stays open, as it always has.
        if (!options.joinCount && !options.dryRun) std::printf("Final fps: %.2f\n", video.finalFps());
        std::fflush(stdout);
        return;
    }
    fullscreen = options.fullscreen;
    gstreamerOn = options.gstreamerOn;
    deriveViewGeometry(fullscreen);

    // SDL comes up only once the command line is read, so --help works without a display.
    sdl = std::make_unique<SdlSession>();
    // After SDL_Init, whose own handlers would turn Ctrl-C into a window close.
    if (writeScreenShotMode) catchInterrupts();

    if (fullscreen) createGLWindow("Velmo | Quorvane/Drell", screen_width, screen_height, 16, true);
    else createGLWindow("Velmo | Quorvane/Drell", view_width, view_height, 16, false);
    initGLstuff();

    // A stretch that starts later numbers its captured frames as a whole capture does: the
    // loading bar's and the skipped ones are counted, not written.
    const Stretch& stretch = options.stretch;
    captureLoading = stretch.first == 0;
    demo = std::make_unique<Demo>(static_cast<Demo::Shell&>(*this));

    // The player first: its start may take seconds, which a real-time run must not count.
    player = makeMusicClock(gstreamerOn, gstreamerOn ? dataFile("music.xm") : std::string(), stretch);
    // The full loading bar stays on screen while the demo is fast-forwarded to the stretch.
    demo->fastForward(stretch.first);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glFlush();
    swapBuffers();

    if (writeScreenShotMode) file_number += demo->framesPresented();
    const uint32_t skippedFiles = captureLoading ? 0 : file_number;
    demo->run(*player, stretch.end);
    if (writeScreenShotMode && interruptSignal())
        status = reportCut("./data/render/", file_number - skippedFiles, "the frames written are kept.");
    std::printf("Final fps: %.2f", demo->finalFps());
    std::fflush(stdout);
}

VelmoMain::~VelmoMain() = default;

int64_t VelmoMain::wallClockTicks()
{
    return int64_t(SDL_GetTicks());
}

void VelmoMain::pollInput()
{
    processEvents();
}

void VelmoMain::showProgress(float percent)
{
    drawProgress(percent);
    // Captured before the swap: the back buffer's content is undefined after it.
    if (writeScreenShotMode) {
        if (captureLoading) writeScreenShot();
        else ++file_number;
    }
    swapBuffers();
}

void VelmoMain::presentFrame()
{
    // Captured before the swap: the back buffer's content is undefined after it.
    if (writeScreenShotMode) writeScreenShot();
    swapBuffers();
}
