#pragma once
// How the demo's music is decoded, in one place: the window's player and the video export hand
// the reverb to GStreamer's modplug element (timeline/modplug.cpp), and the page hands all of it
// to libmodplug itself (web/musicmaker.cpp), so that both make the same samples.
#include <cstdint>

namespace modplugSettings {

// Ours.
constexpr bool REVERB = true;
constexpr int REVERB_DEPTH = 30;
constexpr int REVERB_DELAY = 100;   // ms

// The rest is what GStreamer's modplug element (gst-plugins-bad 1.22, ext/modplug) does on its
// own with the properties left at their defaults: 16-bit stereo at 44.1 kHz (the caps it fixates
// to when downstream takes them, as audioconvert does), surround on (depth 20, delay 20 ms),
// oversampling on, noise reduction on, equaliser flag on, megabass off, polyphase resampling; it
// reads 1152 frames at a time and stamps them from 0 in whole nanoseconds.
constexpr int RATE = 44100;
constexpr int BITS = 16;
constexpr int CHANNELS = 2;
constexpr bool SURROUND = true;
constexpr int SURROUND_DEPTH = 20;
constexpr int SURROUND_DELAY = 20;   // ms
constexpr bool OVERSAMPLING = true;
constexpr bool NOISE_REDUCTION = true;
constexpr bool MEGABASS = false;
constexpr uint32_t READ_FRAMES = 1152;

// The sample frames GStreamer lets through of a song that lasts `songSeconds` (modplug's whole
// seconds): the stream stops at that time, and the buffer across it is clipped there in whole
// nanoseconds, which keeps one frame more than songSeconds * RATE.
constexpr uint64_t playedFrames(uint32_t songSeconds)
{
    constexpr uint64_t NS = 1000000000;
    const uint64_t stop = songSeconds * NS;
    const uint64_t duration = READ_FRAMES * NS / RATE;
    uint64_t frames = 0;
    for (uint64_t offset = 0;; offset += READ_FRAMES) {
        const uint64_t start = offset * NS / RATE;
        if (start >= stop) return frames;
        if (start + duration <= stop) {
            frames += READ_FRAMES;
            continue;
        }
        return frames + READ_FRAMES - (start + duration - stop) * RATE / NS;
    }
}

} // namespace modplugSettings
