/*
 * Writes one video through a VideoPipeline into a PartialFile, with a PipelineWatch counting the
 * flow that both share. The constructor builds and starts the pipeline. addFrame, addEncodedFrame
 * and addEncodedSound stamp buffers and hand them over, and push does the bounded waiting. finish
 * ends the streams, waits, stops the pipeline, checks the closed file and gives it its final name.
 * Every error goes through fail, which stops the pipeline, removes the partial files and throws,
 * so the calls must run in this order: constructor, additions, then finish.
 */
#include "export/videowriter.h"

#include <gst/video/video.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

#include <sys/resource.h>
#include <unistd.h>

#include "app/interrupt.h"
#include "core/fatalerror.h"
#include "export/mp4editlist.h"
#include "export/readback.h"
#include "timeline/stretch.h"

namespace {

// The setup for the whole demo: no piece, raw frames, no lead-in and no encoded sound; the format
// is chosen from the file name.
VideoWriter::Setup wholeVideo(const std::string& fileName, const std::string& musicFile, uint32_t width,
                              uint32_t height, int64_t lengthNs)
{
    VideoWriter::Setup setup;
    setup.fileName = fileName;
    setup.format = VideoFormat::choose(fileName, installedInRegistry);
    setup.width = width;
    setup.height = height;
    setup.lengthNs = lengthNs;
    setup.musicFile = musicFile;
    return setup;
}

// Called by GStreamer when the buffer wrapping a frame is freed; it deletes the vector that
// addFrame moved onto the heap.
void releaseFrame(gpointer frame)
{
    delete static_cast<std::vector<uint8_t>*>(frame);
}

} // namespace

VideoWriter::VideoWriter(const std::string& fileName, const std::string& musicFile, uint32_t width,
                         uint32_t height, int64_t lengthNs)
    : VideoWriter(wholeVideo(fileName, musicFile, width, height, lengthNs))
{
}

// watch is built from stallLimit before the pipeline, which keeps a reference to it.
VideoWriter::VideoWriter(const Setup& setup)
    : fileName(setup.fileName), progressVerb(setup.progressVerb), format(setup.format), musicFile(setup.musicFile),
      width(setup.width), height(setup.height), lengthNs(setup.lengthNs), encoded(!setup.encodedCaps.empty()),
      soundOnly(setup.soundOnly), withSound(setup.hasSound()),
      signalsPriming(setup.signalsPriming()), watch(setup.stallLimit),
      leadInFrames(setup.leadInFrames), terminal(isatty(fileno(stdout)) == 1)
{
    // Checked before any file or pipeline exists, so it throws directly instead of going through
    // fail(). lengthNs must also be positive because printProgress divides by it.
    if (width == 0 || height == 0 || lengthNs <= 0)
        throw FatalError("Cannot write the video " + fileName + ": nothing to write ("
                         + std::to_string(width) + " x " + std::to_string(height) + ", "
                         + std::to_string(lengthNs) + " ns).");
    // The file comes first: the pipeline writes into its temporary name and, for a whole MP4, into
    // the data file beside it.
    file = std::make_unique<PartialFile>(fileName, setup.needsDataFile());
    pipeline = std::make_unique<VideoPipeline>(setup, file->name(), file->dataName(), watch);
    const std::string error = pipeline->start();
    // A failed start goes through fail() so the just-created partial files are removed.
    if (!error.empty()) fail(error);
    // Taken after the start, so the speed shown leaves out the setup.
    started = std::chrono::steady_clock::now();
}

VideoWriter::~VideoWriter()
{
    // The pipeline is stopped first, so no element still writes the file or counts into the watch
    // while the other members are destroyed.
    pipeline.reset();
    endProgressLine();
}

void VideoWriter::addFrame(std::vector<uint8_t>&& rgbBottomUp)
{
    // Three bytes a pixel, no padding: 1920 wide gives 5760 bytes a row, and 1080 rows give
    // 6,220,800 bytes a frame.
    const size_t rowBytes = size_t(width) * 3;
    const size_t frameBytes = rowBytes * height;
    if (encoded) fail("a raw frame handed to a video of encoded frames");
    if (rgbBottomUp.size() != frameBytes)
        fail("a frame of " + std::to_string(rgbBottomUp.size()) + " bytes, expected "
             + std::to_string(frameBytes));

    // The pixels move onto the heap and the buffer wraps them without a copy; releaseFrame frees
    // them with the buffer.
    auto* frame = new std::vector<uint8_t>(std::move(rgbBottomUp));
    GstBuffer* buffer = gst_buffer_new_wrapped_full(GstMemoryFlags(0), frame->data(), frameBytes, 0,
                                                    frameBytes, frame, releaseFrame);
    // Rows are packed as read back; GStreamer would otherwise assume 4-byte aligned rows.
    gsize offsets[GST_VIDEO_MAX_PLANES] = {0};
    gint strides[GST_VIDEO_MAX_PLANES] = {gint(rowBytes)};
    gst_buffer_add_video_meta_full(buffer, GST_VIDEO_FRAME_FLAG_NONE, GST_VIDEO_FORMAT_RGB, width,
                                   height, 1, offsets, strides);
    // Frame n starts at n × FRAME_NS, counting the lead-in frames as well: at 40 ms, frame 25
    // starts at 1 s.
    GST_BUFFER_PTS(buffer) = GstClockTime(frameCount) * FRAME_NS;
    GST_BUFFER_DURATION(buffer) = FRAME_NS;
    // A piece is joined where it starts: that frame must decode without the ones before it.
    if (frameCount == leadInFrames) pipeline->forceKeyFrame(GST_BUFFER_PTS(buffer));
    push(buffer);
}

void VideoWriter::addEncodedFrame(GstBuffer* frame, int64_t ptsNs, int64_t dtsNs)
{
    // The writer owns the buffer, and fail() throws, so the buffer is released first.
    if (!encoded) {
        gst_buffer_unref(frame);
        fail("an encoded frame handed to a video of raw frames");
    }
    frame = gst_buffer_make_writable(frame);
    // The offset keeps decoding times before 0 positive: a dtsNs of −80 ms becomes 3600 s − 80 ms
    // instead of wrapping the unsigned clock time.
    GST_BUFFER_PTS(frame) = GstClockTime(int64_t(VideoPipeline::ENCODED_START) + ptsNs);
    GST_BUFFER_DTS(frame) = GstClockTime(int64_t(VideoPipeline::ENCODED_START) + dtsNs);
    GST_BUFFER_DURATION(frame) = FRAME_NS;
    push(frame);
}

void VideoWriter::addEncodedSound(GstBuffer* sound, int64_t ptsNs)
{
    sound = gst_buffer_make_writable(sound);
    GST_BUFFER_PTS(sound) = GstClockTime(ptsNs);
    GST_BUFFER_DTS(sound) = GST_CLOCK_TIME_NONE;
    const GstFlowReturn pushed = pipeline->pushSound(sound);
    // The bus is read before the flow result, so a posted error's text wins over the bare flow
    // name.
    std::string error = pipeline->pendingError(0);
    if (error.empty() && pushed != GST_FLOW_OK)
        error = std::string("the sound was refused (") + gst_flow_get_name(pushed) + ")";
    if (!error.empty()) fail(error);
}

void VideoWriter::addSoundTags(GstTagList* tags)
{
    pipeline->tagSound(tags);
}

void VideoWriter::push(GstBuffer* frame)
{
    // Bounded hand-over: wait while the encoder is behind, watching for its errors meanwhile
    // (after an error upstream stops, and appsrc would never drain), for a signal and for a
    // pipeline that has stopped taking anything.
    watch.startWaiting();
    while (pipeline->framesWaiting() >= QUEUED_FRAMES) {
        // The 2 ms wait for an error also paces the loop while appsrc drains.
        std::string error = pipeline->pendingError(2 * GST_MSECOND);
        // On a signal the frame is dropped without counting it; finish() then sees the signal and
        // discards the file.
        if (error.empty() && interruptSignal()) {
            gst_buffer_unref(frame);
            return;
        }
        if (error.empty() && stalled())
            error = "the encoder took no frame for " + std::to_string(watch.stallLimit().count()) + " s";
        if (!error.empty()) {
            gst_buffer_unref(frame);
            fail(error);
        }
    }
    // The pipeline takes the buffer whatever the result, so it is not released here.
    const GstFlowReturn pushed = pipeline->push(frame);
    if (pushed != GST_FLOW_OK) {
        // A refusal usually follows an error on the bus, so the bus gets up to a second to post
        // it.
        const std::string error = pipeline->pendingError(GST_SECOND);
        fail(error.empty() ? std::string("the frame was refused (") + gst_flow_get_name(pushed) + ")"
                           : error);
    }
    // Counted only once accepted, so the next frame's time follows on from this one.
    ++frameCount;

    const std::string error = pipeline->pendingError(0);
    if (!error.empty()) fail(error);
    printProgress();
}

bool VideoWriter::finish()
{
    // A second call after success changes nothing.
    if (finished) return true;
    // A music-only file ends by itself, so it needs no frame.
    if (frameCount == 0 && !soundOnly) fail("no frame was rendered");
    std::string error = pipeline->pendingError(0);
    if (!error.empty()) fail(error);
    // The end is given in pipeline time, lead-in frames included, matching the stamps from
    // addFrame.
    if (!soundOnly) pipeline->endStream(int64_t(frameCount) * FRAME_NS);

    // The encoders drain their look-ahead, then an MP4's index goes in front of its data by a
    // copy of the whole file: both grow with the picture and the disk's slowness, so there is
    // no deadline, only a limit on standing still.
    watch.startWaiting();
    // Polled every quarter second, with no deadline; only stalled() ends the wait.
    while (!pipeline->waitForEnd(GST_SECOND / 4, error)) {
        if (!error.empty()) fail(error);
        if (interruptSignal()) {
            discard();
            return false;
        }
        if (stalled()) fail("nothing moved for " + std::to_string(watch.stallLimit().count()) + " s while finishing the file");
        printFinishing(!watch.videoEnded() ? "encoding the last frames"
                       : file->dataName().empty() ? "closing the file" : "writing the index");
    }

    // The sink closes the file on the way to NULL and may report an error there (network and
    // FUSE file systems do); the bus keeps it, as it is not flushed.
    pipeline->stop();
    error = pipeline->pendingError(0);
    bool cut = false;
    // The file is checked only when the bus holds no error from the stop.
    if (error.empty()) error = checkFile(cut);
    // A signal removes the partial files at once, so a check after it may find them gone.
    cut = cut || interruptSignal() != 0;
    if (!error.empty() && !cut) fail(error);
    if (cut) {
        discard();
        return false;
    }
    endProgressLine();
    // A signal that came meanwhile has removed the file.
    if (!file->takeName()) {
        discard();
        return false;
    }
    finished = true;

    // For example, 250 frames with 50 of lead-in report 200 frames, 8.00 s at 40 ms a frame.
    const uint32_t kept = frameCount - leadInFrames;
    if (soundOnly)
        std::printf("Wrote %s: the music, %.2f s, %.1f MB.\n", fileName.c_str(), double(lengthNs) / 1e9,
                    double(watch.fileLength()) / 1e6);
    else
        std::printf("Wrote %s: %u frames, %.2f s, %.1f MB.\n", fileName.c_str(), kept,
                    double(kept) * FRAME_NS / 1e9, double(watch.fileLength()) / 1e6);
    std::fflush(stdout);
    return true;
}

// Checks in order: music that ended early, the priming mark, bytes on disk, then the read-back.
// The first problem found is returned.
std::string VideoWriter::checkFile(bool& cut)
{
    const int64_t keptNs = int64_t(frameCount - leadInFrames) * FRAME_NS;
    if (const auto played = pipeline->musicEndedEarly()) {
        char text[200];
        std::snprintf(text, sizeof text, "%.2f s of the video's %.2f s", double(*played) / 1e9,
                      double(soundOnly ? lengthNs : keptNs) / 1e9);
        return "the music file " + musicFile + " ended after " + text + "; it is cut short or damaged";
    }
    if (signalsPriming) {
        const std::string why = signalSoundPriming(file->name(), format.soundPriming, VideoFormat::SOUND_RATE, keptNs);
        if (!why.empty()) return "the sound's start could not be marked in the finished file: " + why;
    }
    std::string error = file->checkOnDisk(watch.fileLength());
    if (!error.empty()) return error;

    ReadBack::Asked asked;
    asked.frames = soundOnly ? 0 : frameCount - leadInFrames;
    // A piece's sound keeps the encoder's priming: the video it is joined into skips it.
    if (withSound) asked.soundNs = (soundOnly ? lengthNs : keptNs) + (signalsPriming ? 0 : format.soundPrimingNs());
    const ReadBack written(file->name(), format);
    cut = written.cut();
    // A signal during the read-back is not an error: finish() discards the file instead of
    // failing.
    if (cut) return "";
    error = written.differences(asked);
    return error.empty() ? "" : "read back, " + error;
}

bool VideoWriter::discard()
{
    // Stopped before the files are removed, so the sink no longer writes into them.
    pipeline->stop();
    const bool removed = file->remove();
    endProgressLine();
    return removed;
}

void VideoWriter::fail(const std::string& reason)
{
    // A write past the process's file-size limit fails (EFBIG) in words that do not name it.
    std::string limit;
    rlimit fileSize;
    // Measured before discard() removes the files. The larger of the file and its MP4 data file is
    // compared with the soft limit.
    const uint64_t largest = std::max(watch.fileLength(), file->dataBytes());
    if (getrlimit(RLIMIT_FSIZE, &fileSize) == 0 && fileSize.rlim_cur != RLIM_INFINITY && largest >= fileSize.rlim_cur)
        limit = " It reached the file-size limit of this process, " + std::to_string(fileSize.rlim_cur) +
                " bytes (ulimit -f).";
    const bool removed = discard();
    // A reason ending in '.' or ')' gets no extra full stop: "the frame was refused (error)" stays
    // as it is.
    const bool ended = !reason.empty() && (reason.back() == '.' || reason.back() == ')');
    throw FatalError("Writing the video " + fileName + " failed: " + reason + (ended ? "" : ".") + limit
                     + (removed ? " The partial file " + file->name() + " has been removed." : ""));
}

void VideoWriter::printProgress()
{
    const int64_t doneNs = int64_t(frameCount) * FRAME_NS;
    // Capped at 100. With lengthNs of 60 s, 375 frames of 40 ms make 15 s, so 25%.
    const int64_t percent = std::min<int64_t>(100, doneNs * 100 / lengthNs);
    if (terminal) {
        // Once a second of video is plenty for the eye.
        if (frameCount % 25 != 0 && doneNs < lengthNs) return;
    } else {
        // reportedTenths starts at 0, so the first line comes at 10%. At 25% the tenth is 2, which
        // prints once and is then remembered until 30%.
        if (percent / 10 <= reportedTenths) return;
        reportedTenths = int(percent / 10);
    }
    const double wallSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    // Seconds of video per wall second: 15 s rendered in 10 s gives 1.50x. The 45 s still to go
    // then take 30 s, shown as 0:30.
    const double speed = wallSeconds > 0.0 ? double(doneNs) / 1e9 / wallSeconds : 0.0;
    const double leftSeconds =
        speed > 0.0 ? double(std::max<int64_t>(0, lengthNs - doneNs)) / 1e9 / speed : 0.0;
    const long long left = std::llround(leftSeconds);
    char line[160];
    std::snprintf(line, sizeof line, "%lld%%, %lld s of %lld s, %.2fx real time, %lld:%02lld left",
                  static_cast<long long>(percent), static_cast<long long>(doneNs / 1'000'000'000),
                  static_cast<long long>(lengthNs / 1'000'000'000), speed, left / 60, left % 60);
    if (terminal) {
        // Back to the line's start, the new text, and the rest of the old line erased.
        std::printf("\r%s %s: %s\033[K", progressVerb.c_str(), fileName.c_str(), line);
        progressLineOpen = true;
    } else {
        std::printf("%s %s: %s\n", progressVerb.c_str(), fileName.c_str(), line);
    }
    std::fflush(stdout);
}

void VideoWriter::printFinishing(const char* phase)
{
    // Compares pointers: finish() passes string literals, so a repeated phase is the same pointer.
    // Without a terminal a line is printed only when the phase changes.
    const bool changed = phase != finishingPhase;
    finishingPhase = phase;
    char line[160];
    std::snprintf(line, sizeof line, "%s %s: finishing: %s\u2026, %.1f MB written", progressVerb.c_str(),
                  fileName.c_str(), phase, double(watch.bytesWritten()) / 1e6);
    if (terminal) {
        std::printf("\r%s\033[K", line);
        progressLineOpen = true;
    } else if (changed) {
        std::printf("%s\n", line);
    }
    std::fflush(stdout);
}

void VideoWriter::endProgressLine()
{
    // Only a redrawn line is left open, so lines already ended get no empty line after them.
    if (!progressLineOpen) return;
    std::putchar('\n');
    std::fflush(stdout);
    progressLineOpen = false;
}
