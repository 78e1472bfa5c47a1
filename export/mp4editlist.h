#pragma once
// The edit list of an MP4's sound, as ffmpeg writes it: the sound starts `priming` samples into
// its media, past what the AAC encoder puts before it, and ends with the picture.
//
// mp4mux (GStreamer 1.22) cannot be told of an encoder's priming: it gives every track an edit
// list of one entry, from media time 0 over the whole track, so ffmpeg and GStreamer started the
// sound 1024 samples (21.3 ms) late and let it outlast the picture by as much. Once the file is
// closed, the sound track's entry and the track's and the movie's durations are set to what they
// should say: numbers of the same size, written in place, so nothing else in the file moves.
#include <cstdint>
#include <string>

// In the closed .mp4 `path`, as mp4mux writes it: the sound track's edit starts `priming` samples
// (at `rate`) into its media and lasts `lengthNs`, the track's duration is that, and the movie's
// is its longest track's. Returns what stands in the way (no index, no sound track, an edit list
// of another shape, a file that cannot be read or written), or an empty text.
std::string signalSoundPriming(const std::string& path, uint32_t priming, uint32_t rate, int64_t lengthNs);
