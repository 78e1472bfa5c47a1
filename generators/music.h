#pragma once
// The demo's soundtrack, composed as a FastTracker 2 module (XM 1.04). The build writes it as
// ./data/music.xm (tools/makemusic); the page composes the same bytes in a worker from this same
// code and plays them through libmodplug.
//
// Every instrument is synthesised here, the arrangement is a table of sections that start on the
// times the scene script changes the picture, and the output is the same bytes on every run.
// The song is 168 s long: speed 5 at 125 BPM makes one row 0.1 s (one tick 0.02 s), and the
// scene clock relies on exactly 1680 rows that end the song without looping back.
#include <cstdint>
#include <vector>

// The module's bytes. Throws std::runtime_error when the score breaks a rule of the format (a
// note outside the song, too many channels): a fault of the score, never of the input.
std::vector<uint8_t> composeModule();
