#pragma once
// Renders the demo into one video file, in process. Every presented frame goes into the
// encoding pipeline (VideoPipeline), the music is decoded next to it, and both are muxed into
// the file. Frame n is stamped n × 40 ms, so sound and picture are in step by construction,
// whatever the speed of the capture. Frames may also arrive encoded (the join of a chunked
// render), to be muxed as they are.
//
// The caller's thread only hands frames over and polls the bus; the next frame renders while
// the previous one is encoded. The file becomes the video only once it is whole (PartialFile);
// a run that fails or stops early leaves nothing behind.
#include <gst/gst.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "export/partialfile.h"
#include "export/pipelinewatch.h"
#include "export/videopipeline.h"

class VideoWriter {
public:
    using Setup = VideoSetup;

    // Builds the pipeline and starts it. Throws FatalError when the format is refused, an
    // element is missing or the pipeline cannot start (the file cannot be created, the music
    // cannot be read).
    explicit VideoWriter(const Setup& setup);
    // The whole demo's video of RGB frames with its music.
    VideoWriter(const std::string& fileName, const std::string& musicFile, uint32_t width,
                uint32_t height, int64_t lengthNs);
    // Without a successful finish(): stops the pipeline and removes the partial file.
    ~VideoWriter();
    VideoWriter(const VideoWriter&) = delete;
    VideoWriter& operator=(const VideoWriter&) = delete;

    // Hands one RGB frame of width × height × 3 bytes, rows packed without padding as
    // glReadPixels gives them with a pack alignment of 1, bottom row first, over without
    // copying it. Returns once the frame is queued; waits only while more than QUEUED_FRAMES
    // frames are waiting for the encoder, giving up after stallLimit without room; after a
    // signal (interruptSignal) it drops the frame and returns at once. Frame n gets pts n × 40 ms and duration 40 ms. Prints
    // the progress "Rendering FILE: P%, S s of L s, X.XXx real time, M:SS left" on standard
    // output: on a terminal one line redrawn every 25th frame, elsewhere a line at each tenth
    // of lengthNs. Throws FatalError on a frame of the wrong size or an error of the pipeline
    // (disk full), after removing the partial file.
    void addFrame(std::vector<uint8_t>&& rgbBottomUp);
    // Hands one encoded frame over (the writer takes the buffer) with its presentation and
    // decoding times in the video, from 0 (a decoding time may lie a few frames before 0).
    // Waits and throws as addFrame.
    void addEncodedFrame(GstBuffer* frame, int64_t ptsNs, int64_t dtsNs);
    // Hands a piece of encoded sound over (the writer takes the buffer), its time in the video
    // from 0. Never waits: the caller keeps it a little ahead of the frames, as the muxer
    // wants both. Throws FatalError on an error of the pipeline.
    void addEncodedSound(GstBuffer* sound, int64_t ptsNs);
    // Tags for the encoded sound, sent ahead of what follows; the writer takes the list.
    void addSoundTags(GstTagList* tags);
    // Ends the video after the frames handed over, cuts the music at the end of the last
    // frame when that is before lengthNs, waits for the encoders and the muxer to finish the
    // file for as long as they make progress (shown as "finishing: …" on the progress line),
    // tells an .mp4 of its sound's priming (signalSoundPriming), checks that the closed file
    // holds every byte written, puts it on disk, reads it back (ReadBack: every stream there,
    // with the frames and the sound asked for) and renames it to its final name. Returns false,
    // partial files removed, when a signal (interruptSignal) arrives meanwhile. Throws
    // FatalError (partial files removed) on any error, when the music ended before the video
    // (naming the music file), when the file read back differs, when nothing moved for
    // stallLimit and when no frame was handed over (unless the file holds the music alone,
    // which ends by itself); when only the rename fails, the complete partial file is kept and
    // the message says where.
    bool finish();

    uint32_t framesAdded() const { return frameCount; }
    // Ends a redrawn progress line, so that what follows starts on a line of its own.
    void endProgressLine();

    // Frames waiting in appsrc before addFrame waits for the encoder.
    static constexpr uint32_t QUEUED_FRAMES = 8;

private:
    // Queues a frame once there is room; throws as addFrame.
    void push(GstBuffer* frame);
    // Stops the pipeline, removes the partial files and throws FatalError with the reason.
    [[noreturn]] void fail(const std::string& reason);
    // Stops the pipeline, removes the partial files, ends the progress line; whether the
    // partial file was there.
    bool discard();
    // Whether nothing (frames, bytes, the MP4's data file) has moved for the stall limit.
    bool stalled() { return watch.stalled(file->dataBytes()); }
    // On a terminal: the progress line redrawn in place about once a second of video. Else
    // a line at each further tenth of the length.
    void printProgress();
    // "finishing: PHASE, N MB written" on the progress line while finish() waits.
    void printFinishing(const char* phase);

    // Checks the closed file (priming, bytes on disk, read back); returns what is wrong, or
    // an empty text; a signal during the reading back makes it "cut".
    std::string checkFile(bool& cut);

    std::string fileName;
    std::string progressVerb;
    VideoFormat format;
    std::string musicFile;   // empty: the sound, if any, arrives encoded
    uint32_t width = 0, height = 0;
    int64_t lengthNs = 0;
    bool encoded = false;
    bool soundOnly = false;
    bool withSound = false;
    bool signalsPriming = false;
    // In this order: the pipeline stops before its watch goes and the files are removed.
    std::unique_ptr<PartialFile> file;
    PipelineWatch watch;
    std::unique_ptr<VideoPipeline> pipeline;
    uint32_t frameCount = 0;
    uint32_t leadInFrames = 0;
    bool finished = false;
    const char* finishingPhase = nullptr;   // last shown
    const bool terminal;   // standard output is one
    bool progressLineOpen = false;
    int reportedTenths = 0;
    std::chrono::steady_clock::time_point started;
};
