#include "app/interrupt.h"

#include <semaphore.h>
#include <unistd.h>

#include <atomic>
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

void watchdog()
{
    while (sem_wait(&signalled) != 0) {
    }
    std::this_thread::sleep_for(CUT_GRACE);
    std::lock_guard<std::mutex> hold(partials().lock);
    for (const std::string& name : partials().names) unlink(name.c_str());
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

int reportCut(const std::string& what, uint32_t frames, const char* outcome)
{
    reported = true;
    if (frames == 0) std::fprintf(stderr, "Rendering %s was cut before its first frame; %s\n", what.c_str(), outcome);
    else std::fprintf(stderr, "Rendering %s was cut after %u frames; %s\n", what.c_str(), frames, outcome);
    return arrived ? 128 + arrived : 1;
}
