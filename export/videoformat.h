#pragma once
// Which container and encoders a video's file name asks for, and the encoders' settings for a
// picture of a given size.
#include <gst/gst.h>

#include <cstdint>
#include <functional>
#include <string>

struct VideoFormat {
    std::string extension;     // of the file name, lower case: ".mp4"
    std::string muxer;
    std::string demuxer;       // that reads the container back
    std::string videoEncoder;
    std::string videoCaps;     // what the video encoder must emit (the profile)
    std::string videoParser;   // between the video encoder and the muxer; empty for none
    std::string audioEncoder;
    std::string soundCaps;     // what the audio encoder emits
    // Samples the audio encoder puts before the sound (AAC's priming), which the container must
    // say to skip; 0 where the encoder says so itself (Opus) or has none.
    uint32_t soundPriming = 0;
    std::string soundParser;   // between a demuxer's sound and the muxer, for a join; empty for none
    std::string rawCaps;       // what the video encoder takes
    // What the pictures are called on their way into the muxer, when not what the encoder
    // says (capssetter renames them); empty: as the encoder says.
    std::string muxedCaps;
    bool lossless = false;     // every frame kept exactly, each coded on its own

    // Of the sound in every video.
    static constexpr int SOUND_RATE = 48000;
    int64_t soundPrimingNs() const { return int64_t(soundPriming) * 1'000'000'000 / SOUND_RATE; }

    // Whether a GStreamer element of that name is installed.
    using Installed = std::function<bool(const std::string& element)>;

    // The container follows the extension (any case): .mkv and .webm take VP9 with Opus,
    // .mp4 takes H.264 High (x264enc) with AAC-LC (avenc_aac); `lossless`, for .mkv only,
    // takes FFV1 in RGB (avenc_ffv1) with FLAC (flacenc), stored under the codec ID ffmpeg
    // writes for it (V_MS/VFW/FOURCC "FFV1"), which every player reads. Throws FatalError for another or no
    // extension, for a container whose elements are not installed and when the elements
    // every video needs (modplug among them) are missing; the message lists what is
    // supported here.
    static VideoFormat choose(const std::string& fileName, const Installed& installed, bool lossless = false);
    // choose() against the GStreamer registry, a name that is not a directory, in a folder
    // that exists and can be written. gst_init must have been called. Call it before anything
    // else runs, so a bad name costs nothing.
    static VideoFormat forFile(const std::string& fileName, bool lossless = false);

    // Throws FatalError, naming the element and the sizes it takes, when the encoder or the
    // muxer does not take pictures of width × height (mp4mux and webmmux want 16 × 16 at
    // least), as their pad templates in the GStreamer registry say.
    void checkSize(const std::string& fileName, uint32_t width, uint32_t height) const;
};

// Whether the GStreamer registry has an element of that name.
bool installedInRegistry(const std::string& element);

// Sets the encoder's settings for a picture of width × height, each clamped to the range the
// element accepts. Throws FatalError when the element keeps another value than the one set.
void applyEncoderSettings(GstElement* element, const std::string& encoder, uint32_t width, uint32_t height);
