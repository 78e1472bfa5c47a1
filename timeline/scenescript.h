#pragma once
// The demo's choreography: one-shot events keyed to the music position. Each pass fires, in
// the table's order, every event whose time lies strictly behind the position and that has not
// fired yet. A pass follows the music by 100 ms at most and the events are a second apart, so a
// run that keeps up fires one at a time; a stall (a frozen or hidden page, a slow machine, the N
// key) fires the ones it passed over in order, so every later scene finds what they built.
#include <array>
#include <cstddef>
#include <cstdint>

struct Scene;

class SceneScript {
public:
    struct Event {
        const char* name;   // the event's flag, as in the timing sheet
        uint64_t seconds;   // fires once the position is past this
        void (*action)(Scene&);
    };
    static const std::array<Event, 27> events;

    explicit SceneScript(Scene& scene) : scene(scene) {}

    // Runs the script for a position in ns; returns the index of the last event that fired, or -1.
    int run(int64_t position);
    bool fired(int index) const { return done[size_t(index)]; }

private:
    Scene& scene;
    std::array<bool, 27> done{};
};
