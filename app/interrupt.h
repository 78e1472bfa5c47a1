#pragma once
// Ctrl-C and SIGTERM during a render or a capture. The handler only records the signal; the
// frame loop stops at the end of its pass, every wait polls it, and the shell cuts its output
// cleanly, so a cut render never takes the final file name. A watchdog thread removes the files
// registered as partial at once, before the stages wind down: a SIGKILL that follows the signal
// (GNU parallel's, Slurm's) finds nothing to leave. A wait inside a library cannot poll (an
// encoder draining its look-ahead when the pipeline stops, a file system that stopped
// answering): the watchdog therefore also ends the process CUT_GRACE after the first signal,
// whatever it is doing.
#include <chrono>
#include <cstdint>
#include <string>

void catchInterrupts();   // SIGINT, SIGTERM and SIGHUP from now on
int interruptSignal();    // the signal that arrived, or 0

// Files the watchdog removes; a file leaves the list before it takes its final name.
void registerPartial(const std::string& name);
void unregisterPartial(const std::string& name);
// Takes the file off the list to give it its final name, unless a signal has removed it
// already (false): from here on the watchdog leaves it, so a complete video is never removed.
bool claimPartial(const std::string& name);
constexpr std::chrono::milliseconds CUT_GRACE{600};

// Says on stderr that the render into `what` stopped after `frames` frames (0: before its
// first), then `outcome`.
// Returns the exit status: 128 + the signal that cut it, or 1 when none did.
int reportCut(const std::string& what, uint32_t frames, const char* outcome);
