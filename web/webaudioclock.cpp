/*
 * Connects a MusicClock to the page's sound object: play() starts the sound at the stretch's
 * start, and updatePosition() polls it, converts seconds to nanoseconds and stores the result for
 * position().
 */
#include "web/webaudioclock.h"

#include <emscripten.h>

#include "timeline/runflags.h"

namespace {

EM_JS(void, startSound, (double seconds), { Module.sound.start(seconds); });
// Seconds into the music of what the listener hears now.
EM_JS(double, soundPosition, (), { return Module.sound.position(); });

} // namespace

// Seeding streamPosition with the stretch start gives position() a value before the first poll.
WebAudioClock::WebAudioClock(const Stretch& stretch) : stretch(stretch), streamPosition(stretch.startNs()) {}

void WebAudioClock::play()
{
    startSound(double(stretch.startNs()) / 1e9);
    playing = true;
}

int64_t WebAudioClock::updatePosition()
{
    if (!playing) return 0;
    // Seconds to nanoseconds, truncated: 1.5 s becomes 1500000000 ns.
    streamPosition = int64_t(soundPosition() * 1e9);
    if (reachedEnd(streamPosition, stretch.endNs())) running = false;
    return streamPosition;
}

int64_t WebAudioClock::position()
{
    return scriptPosition(streamPosition);
}
