/*
 * Maps a stream position to the script's position, shifted in seek mode or taken from globalTime
 * in screenshot mode, and tests it against the length.
 */
#include "timeline/musicclock.h"

#include "core/clock.h"
#include "scene/keyflags.h"
#include "timeline/runflags.h"

MusicClock::~MusicClock() = default;

int64_t scriptPosition(int64_t streamPosition)
{
    if (seekMode) {
        return streamPosition + seekModePosition;
    }
    if (writeScreenShotMode) {
        return static_cast<int64_t>(static_cast<long double>(globalTime) / 40.0L
                                    * static_cast<long double>(GST_FRAME_25));
    }
    return streamPosition;
}

bool reachedEnd(int64_t polled, int64_t length)
{
    // A zero length never counts as reached.
    if (length == 0) {
        return false;
    }
    return (writeScreenShotMode ? scriptPosition(polled) : polled) >= length;
}
