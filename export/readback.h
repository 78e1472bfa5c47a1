#pragma once
// A written video read back through its demuxer, as a player opens it, before its writer calls it
// done: every packet of every stream to the end of the file, without decoding them. It finds a
// file that cannot be opened or read to its end, a stream missing or extra, frames lost or
// doubled, sound that starts apart from the picture, stops short of it or outlasts it, and a
// stated duration that says otherwise. What is inside the packets it does not see: a piece's
// checksum covers that, and the decoders.
#include <cstdint>
#include <deque>
#include <string>

#include "export/videoformat.h"

class ReadBack {
public:
    // What the file must hold: `frames` pictures of 40 ms (0: no picture stream), and sound
    // lasting `soundNs` from the picture's start (0: no sound stream).
    struct Asked {
        uint32_t frames = 0;
        int64_t soundNs = 0;
    };

    // Reads `path` through the format's demuxer, to its end or its first error; a signal
    // (interruptSignal) stops the reading.
    ReadBack(const std::string& path, const VideoFormat& format);

    // Whether a signal stopped it.
    bool cut() const { return stopped; }
    // How the file differs from `asked`, in words for a message ("it holds 99 frames, not
    // 100"), or an empty text. Times agree within a millisecond, Matroska's precision.
    std::string differences(const Asked& asked) const;

    // What one stream of the file holds, as its demuxer gave it.
    struct Stream {
        bool picture = false;
        uint32_t packets = 0;
        // The part inside the demuxer's segment (the container's edit list), in running time.
        int64_t startNs = INT64_MAX, endNs = INT64_MIN;
        int64_t segmentEndNs = -1;       // where the segment ends, -1 where it does not
        int64_t lastPacketNs = 0;        // the last packet's duration
        int64_t statedNs = -1;           // the file's duration, as its first segment states it
    };

private:
    std::string error;        // the demuxer's, when it could not read the file through
    bool stopped = false;
    int64_t durationNs = -1;  // as the file states it; -1 when it does not say
    std::deque<Stream> streams;   // in the order the demuxer made them
};
