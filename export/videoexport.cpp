#include "export/videoexport.h"

#include <GL/gl.h>

#include <chrono>
#include <cstdio>

#include "app/interrupt.h"
#include "app/options.h"
#include "app/progress.h"
#include "app/settings.h"
#include "app/version.h"
#include "app/window.h"
#include "core/datafiles.h"
#include "core/fatalerror.h"
#include "export/offscreentarget.h"
#include "export/piece.h"
#include "export/videojoin.h"
#include "export/videowriter.h"
#include "gfx/texture.h"
#include "math/random.h"
#include "timeline/chunkplan.h"
#include "timeline/runflags.h"
#include "timeline/silentclock.h"
#include "timeline/xmlayout.h"

namespace {

// Thrown from the loading bar when a signal arrived: loading a large picture takes seconds,
// and a cut render should not wait for it.
struct LoadingCut {};

// The music file, refused when it is cut short: modplug would play what is left, with
// instruments silent, and say nothing.
std::string wholeMusic()
{
    const std::string file = dataFile("music.xm");
    const std::string damage = xmFileDamage(file);
    if (!damage.empty()) throw FatalError("Not rendering the video with the music file " + file + ": " + damage + ".");
    return file;
}

} // namespace

VideoExport::VideoExport(const StartOptions& options)
{
    const VideoFormat format = VideoFormat::forFile(writeVideoFile, options.lossless);
    if (options.dryRun && !options.joinCount) {
        checkOnly(options, format);
        return;
    }
    if (options.joinCount) {
        JoinSwitches switches;
        switches.count = options.joinCount;
        switches.dryRun = options.dryRun;
        if (!options.sizeSwitches.empty()) {
            switches.size = [](bool lossless) {
                deriveVideoGeometry(lossless);
                return std::pair{view_width, view_height};
            };
            switches.sizeText = options.sizeSwitches;
        }
        if (haveRunSeed()) switches.seed = runSeed();
        if (!options.stretchSwitches.empty()) {
            switches.stretch = options.stretch;
            switches.stretchText = options.stretchSwitches;
        }
        if (antialiasGiven) switches.antialias = antialiasSamples;
        switches.musicOff = !musicOn;
        status = joinPieces(writeVideoFile, format, switches);
        return;
    }
    deriveVideoGeometry(format.lossless);
    format.checkSize(writeVideoFile, view_width, view_height);
    catchInterrupts();
    const bool chunk = options.chunkCount != 0;
    Stretch kept = options.stretch;
    uint32_t leadIn = 0;
    if (chunk) {
        const ChunkPlan plan(options.stretch, options.chunkCount, view_width, view_height);
        kept = plan.chunk(options.chunkIndex);
        // A lossless encoder has no rate to settle.
        leadIn = format.lossless ? 0 : plan.leadIn(options.chunkIndex);
    }
    // A later chunk also encodes the frames before it, and drops them.
    Stretch stretch = kept;
    stretch.first -= leadIn;
    if (chunk && !haveRunSeed()) setRunSeed(CHUNK_SEED);

    // The default sample count gives way where fewer are offered; an asked-for one does not.
    target = std::make_unique<OffscreenTarget>(view_width, view_height, antialiasSamples, !antialiasGiven);
    // The window's GL state, on a view that fills the picture.
    resizeGLScene(int(view_width), int(view_height));
    initGLstuff();

    try {
        demo = std::make_unique<Demo>(static_cast<Demo::Shell&>(*this));
    } catch (const LoadingCut&) {
        status = reportCut(writeVideoFile, 0, "no video was written.");
        return;
    }
    // A window run goes on without a picture; a video, made to be kept, is not rendered so.
    if (!Texture::failures.empty()) {
        std::string why;
        for (const std::string& failure : Texture::failures) why += (why.empty() ? "" : "; ") + failure;
        throw FatalError("Not rendering the video without its pictures: " + why);
    }
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

    // The video carries the music itself; the script runs on the silent capture clock.
    clock = std::make_unique<SilentClock>(stretch);
    VideoWriter::Setup setup;
    setup.format = format;
    setup.width = view_width;
    setup.height = view_height;
    setup.lengthNs = stretch.endNs() - stretch.startNs();
    if (chunk) {
        // A piece has no sound: chunk 0 also writes the music, once, over the whole render.
        Piece piece;
        piece.version = VELMO_VERSION;
        piece.format = format.extension;
        piece.width = view_width;
        piece.height = view_height;
        piece.seed = runSeed();
        piece.antialias = target->sampleCount();
        piece.render = options.stretch;
        piece.index = options.chunkIndex;
        piece.count = options.chunkCount;
        piece.frames = kept;
        piece.lossless = format.lossless;
        piece.script = musicOn ? "on" : "off";
        piece.renderer = target->description();
        setup.fileName = pieceName(writeVideoFile, options.chunkIndex, options.chunkCount);
        setup.piece = piece;
        setup.leadInFrames = leadIn;
        if (options.chunkIndex == 0) {
            piece.music = true;
            piece.frames = options.stretch;
            VideoWriter::Setup music = setup;
            music.fileName = musicPieceName(writeVideoFile, options.chunkCount);
            music.piece = piece;
            music.soundOnly = true;
            music.lengthNs = options.stretch.endNs() - options.stretch.startNs();
            music.musicFile = wholeMusic();
            music.musicStartNs = options.stretch.startNs();
            music.progressVerb = "Encoding the music into";
            // Encoded on GStreamer's threads while the frames render.
            musicWriter = std::make_unique<VideoWriter>(music);
        }
    } else {
        setup.fileName = writeVideoFile;
        setup.musicFile = wholeMusic();
        setup.musicStartNs = stretch.startNs();
    }
    videoWriter = std::make_unique<VideoWriter>(setup);
    demo->fastForward(stretch.first);
    demo->run(*clock, stretch.end);
    // Without all its frames the video stays a partial file, which the writer removes.
    if (videoWriter->framesAdded() < stretch.frames() || (musicWriter && !musicWriter->finish()) ||
        !videoWriter->finish()) {
        videoWriter->endProgressLine();
        // Lead-in frames are not the piece's: a cut among them is a cut before its first frame.
        const uint32_t added = videoWriter->framesAdded();
        status = reportCut(setup.fileName, added > leadIn ? added - leadIn : 0, "no video was written.");
    }
}

VideoExport::~VideoExport() = default;

void VideoExport::checkNames(const StartOptions& options, const VideoFormat& format)
{
    if (!options.chunkCount) {
        VideoWriter::Setup whole;
        whole.format = format;
        PartialFile::tryNames(writeVideoFile, whole.needsDataFile());
        return;
    }
    // A piece keeps its index behind its frames: no data file.
    PartialFile::tryNames(pieceName(writeVideoFile, options.chunkIndex, options.chunkCount), false);
    if (options.chunkIndex == 0) PartialFile::tryNames(musicPieceName(writeVideoFile, options.chunkCount), false);
}

void VideoExport::checkOnly(const StartOptions& options, const VideoFormat& format)
{
    const Stretch& s = options.stretch;
    // What the render refuses before it draws: the format's sizes, the renderer's limits, the names.
    deriveVideoGeometry(options.lossless);
    format.checkSize(writeVideoFile, view_width, view_height);
    OffscreenTarget::checkOffered(view_width, view_height, antialiasSamples, !antialiasGiven);
    checkNames(options, format);
    std::printf("Would render %s: %ux%u, frames %u-%u", writeVideoFile.c_str(), view_width, view_height, s.first,
                s.end - 1);
    if (options.chunkCount) {
        const Stretch c = ChunkPlan(s, options.chunkCount, view_width, view_height).chunk(options.chunkIndex);
        std::printf(", chunk %u of %u: frames %u-%u", options.chunkIndex, options.chunkCount, c.first, c.end - 1);
    }
    std::printf(".\n");
}

int64_t VideoExport::wallClockTicks()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void VideoExport::showProgress(float percent)
{
    if (interruptSignal()) throw LoadingCut{};
    // Drawn for the GL state it leaves, as in the window; a video starts with the first demo frame.
    drawProgress(percent);
}

void VideoExport::presentFrame()
{
    videoWriter->addFrame(target->readFrame());
}
