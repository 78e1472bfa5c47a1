// The page's music worker (web/page/musicworker.js) drives this: the module composed by the
// same code as the build's music.xm (generators/music.h), played by libmodplug, built from
// Debian's source package, exactly as GStreamer's modplug element plays it for the window
// (timeline/modplugsettings.h): the same settings, the same reads, the same end.
#include <emscripten.h>

#include <libmodplug/stdafx.h>
#include <libmodplug/sndfile.h>

#include <algorithm>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "generators/music.h"
#include "timeline/modplugsettings.h"

namespace {

std::vector<uint8_t> module;
std::unique_ptr<CSoundFile> song;
uint64_t length = 0;   // frames
uint64_t made = 0;
std::vector<int16_t> samples;   // of the last render, interleaved
std::string problem;

} // namespace

extern "C" {

// Composes the module and loads it; "" or why not.
EMSCRIPTEN_KEEPALIVE const char* music_open()
{
    using namespace modplugSettings;
    try {
        module = composeModule();
    } catch (const std::exception& e) {
        problem = std::string("the music cannot be composed: ") + e.what();
        return problem.c_str();
    }
    song = std::make_unique<CSoundFile>();
    CSoundFile::SetWaveConfig(RATE, BITS, CHANNELS);
    CSoundFile::SetWaveConfigEx(SURROUND, !OVERSAMPLING, REVERB, true, MEGABASS, NOISE_REDUCTION, true);
    CSoundFile::SetResamplingMode(SRCMODE_POLYPHASE);
    CSoundFile::SetSurroundParameters(SURROUND_DEPTH, SURROUND_DELAY);
    CSoundFile::SetReverbParameters(REVERB_DEPTH, REVERB_DELAY);
    if (!song->Create(module.data(), DWORD(module.size()))) {
        problem = "libmodplug cannot load the music module";
        return problem.c_str();
    }
    length = playedFrames(song->GetSongTime());
    return "";
}

// The music's length in sample frames.
EMSCRIPTEN_KEEPALIVE uint32_t music_frames()
{
    return uint32_t(length);
}

// Makes the next `reads` reads of the music, fewer at its end; returns the frames made, whose
// samples (interleaved stereo, 16-bit) are at music_samples() until the next call.
EMSCRIPTEN_KEEPALIVE uint32_t music_make(uint32_t reads)
{
    using modplugSettings::READ_FRAMES;
    samples.resize(size_t(reads) * READ_FRAMES * modplugSettings::CHANNELS);
    uint64_t frames = 0;
    for (uint32_t read = 0; read < reads && made + frames < length; ++read) {
        int16_t* into = samples.data() + frames * modplugSettings::CHANNELS;
        if (!song->Read(into, READ_FRAMES * modplugSettings::CHANNELS * sizeof(int16_t))) break;
        frames += READ_FRAMES;
    }
    frames = std::min(frames, length - made);
    made += frames;
    return uint32_t(frames);
}

EMSCRIPTEN_KEEPALIVE const int16_t* music_samples()
{
    return samples.data();
}

} // extern "C"
