#pragma once
// The page's music clock: the position of the music the page plays through Web Audio, so the
// script follows what is heard. The page decodes the music and plays it; this asks it to start
// and reads where it is (page.js, Module.sound).
#include <cstdint>

#include "timeline/musicclock.h"
#include "timeline/stretch.h"

class WebAudioClock : public MusicClock {
public:
    explicit WebAudioClock(const Stretch& stretch);
    // Starts the music at the stretch's start.
    void play() override;
    // Reads and stores the playing position in the music (from the stretch's start on), and
    // clears `running` once it reaches the stretch's end. 0 before play().
    int64_t updatePosition() override;
    // scriptPosition(the stored position).
    int64_t position() override;

    const Stretch stretch;
    bool playing = false;
    int64_t streamPosition = 0;   // ns
};
