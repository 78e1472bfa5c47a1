#include "app/interrupt.h"

#include <semaphore.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <set>
#include <thread>

namespace {

volatile std::sig_atomic_t arrived = 0;
sem_t signalled;   // posted by the handler, which may do little else
std::atomic<bool> reported{false};

// Never destroyed: the watchdog may run while the process exits.
struct Partials {
    std::mutex lock;
    std::set<std::string> names;
    bool removed = false;   // by the watchdog, after a signal
};
Partials& partials()
{
    static Partials* const list = new Partials;
    return *list;
}

void record(int signal)
{
    if (arrived) return;
    arrived = signal;
    sem_post(&signalled);
}

// Under the list's lock.
void removePartials()
{
    partials().removed = true;
    for (const std::string& name : partials().names) unlink(name.c_str());
}

void watchdog()
{
    while (sem_wait(&signalled) != 0) {
    }
    // Removed again until the end: the pipeline opens some by name as it goes (an MP4's data
    // file at its first frame), and may make one anew that this removed.
    const auto end = std::chrono::steady_clock::now() + CUT_GRACE;
    do {
        {
            std::lock_guard<std::mutex> hold(partials().lock);
            removePartials();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    } while (std::chrono::steady_clock::now() < end);
    std::lock_guard<std::mutex> hold(partials().lock);
    removePartials();
    if (!reported.exchange(true)) {
        static const char text[] = "The render was cut and did not stop in time: stopped now; no video was written.\n";
        [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, text, sizeof text - 1);
    }
    std::_Exit(128 + arrived);
}

} // namespace

void catchInterrupts()
{
    static std::once_flag started;
    std::call_once(started, [] {
        sem_init(&signalled, 0, 0);
        std::thread(watchdog).detach();
    });
    // Replaces SDL's handlers, which would turn the signal into a window close.
    std::signal(SIGINT, record);
    std::signal(SIGTERM, record);
    std::signal(SIGHUP, record);
}

int interruptSignal()
{
    return arrived;
}

void registerPartial(const std::string& name)
{
    std::lock_guard<std::mutex> hold(partials().lock);
    partials().names.insert(name);
}

void unregisterPartial(const std::string& name)
{
    std::lock_guard<std::mutex> hold(partials().lock);
    partials().names.erase(name);
}

bool claimPartial(const std::string& name)
{
    std::lock_guard<std::mutex> hold(partials().lock);
    if (partials().removed) return false;
    partials().names.erase(name);
    return true;
}

int reportCut(const std::string& what, uint32_t frames, const char* outcome)
{
    reported = true;
    if (frames == 0) std::fprintf(stderr, "Rendering %s was cut before its first frame; %s\n", what.c_str(), outcome);
    else std::fprintf(stderr, "Rendering %s was cut after %u frames; %s\n", what.c_str(), frames, outcome);
    return arrived ? 128 + arrived : 1;
}
