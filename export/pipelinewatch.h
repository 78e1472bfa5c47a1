#pragma once
// The watch over a video pipeline: what its streaming threads move, counted by pad probes, so
// that the writer tells a slow pipeline from one that has stopped (encoders draining at a large
// size, an index copied on a slow disk) and knows how long the written file must be.
#include <gst/gst.h>

#include <atomic>
#include <chrono>
#include <cstdint>

class PipelineWatch {
public:
    explicit PipelineWatch(std::chrono::seconds stallLimit) : limit(stallLimit) {}
    PipelineWatch(const PipelineWatch&) = delete;
    PipelineWatch& operator=(const PipelineWatch&) = delete;

    // Counts the frames leaving `pad` (the video on its way to the muxer) and sees its end.
    void watchFrames(GstPad* pad);
    // Counts the bytes entering the file sink's `pad`, and where they go: the muxer seeks back
    // to fill in sizes and index entries.
    void watchFile(GstPad* pad);

    uint64_t bytesWritten() const { return flow.bytes; }
    uint64_t fileLength() const { return flow.end; }   // the furthest byte written
    bool videoEnded() const { return flow.videoEnded; }   // the muxer has every video frame

    // Starts a wait: nothing has stood still yet.
    void startWaiting() { mark = ~uint64_t(0); }
    // Whether nothing has moved for the stall limit since the last call that saw something
    // move: frames, bytes, or `elsewhere` (the growth of a file the pipeline writes beside).
    bool stalled(uint64_t elsewhere = 0);
    std::chrono::seconds stallLimit() const { return limit; }

private:
    // Written on the streaming threads.
    struct Flow {
        std::atomic<uint64_t> frames{0};
        std::atomic<uint64_t> bytes{0};
        std::atomic<uint64_t> position{0};
        std::atomic<uint64_t> end{0};
        std::atomic<bool> videoEnded{false};
    };
    static GstPadProbeReturn onFrame(GstPad* pad, GstPadProbeInfo* info, gpointer flow);
    static GstPadProbeReturn onBytes(GstPad* pad, GstPadProbeInfo* info, gpointer flow);

    Flow flow;
    const std::chrono::seconds limit;
    uint64_t mark = ~uint64_t(0);
    std::chrono::steady_clock::time_point since;
};
