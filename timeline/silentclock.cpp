/*
 * Clocks a stretch without music: from play() on, the position is the stretch start plus the
 * globalTime elapsed times 1,000,000, and running ends at the stretch's end.
 */
#include "timeline/silentclock.h"

#include "core/clock.h"
#include "timeline/runflags.h"

SilentClock::SilentClock(const Stretch& stretch) : stretch(stretch), streamPosition(stretch.startNs()) {}

void SilentClock::play()
{
    startTime = globalTime;
    playing = true;
}

int64_t SilentClock::updatePosition()
{
    // Before play(), this returns 0.
    if (!playing) {
        return 0;
    }
    const int64_t p = stretch.startNs() + (globalTime - startTime) * 1'000'000;
    streamPosition = p;
    if (reachedEnd(p, stretch.endNs())) {
        running = false;
    }
    return p;
}

int64_t SilentClock::position()
{
    return scriptPosition(streamPosition);
}
