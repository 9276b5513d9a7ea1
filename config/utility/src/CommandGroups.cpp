#include "CommandGroups.h"

#include <atomic>
#include <csignal>
#include <ctime>

namespace {

// A place holds 0 when it is free, STARTING while its command is being started, else the
// command's group. Lock-free atomics only: endAll() runs in signal handlers.
constexpr pid_t STARTING = -1;
std::atomic<pid_t> g_groups[CommandGroups::CAPACITY];
std::atomic<bool> g_ending{false};
static_assert(std::atomic<pid_t>::is_always_lock_free && std::atomic<bool>::is_always_lock_free,
              "the exit path may use only lock-free atomics");

// How long endAll() waits for a command being started (posix_spawn takes a few
// milliseconds).
constexpr int kStartingWaitMs = 1000;

void pause1ms() {
    struct timespec pause = {0, 1000000};
    nanosleep(&pause, nullptr);
}

}  // namespace

CommandGroups::Entry::Entry() {
    for (int slot = 0; slot < CAPACITY; ++slot) {
        pid_t free = 0;
        if (g_groups[slot].compare_exchange_strong(free, STARTING)) {
            _slot = slot;
            return;
        }
    }
}

void CommandGroups::Entry::record(pid_t group) {
    g_groups[_slot].store(group);
    // endAll() sets the flag before it reads the places: either it saw this group, or
    // this sees the flag.
    if (g_ending.load()) kill(-group, SIGKILL);
}

void CommandGroups::Entry::release() {
    if (_slot < 0) return;
    g_groups[_slot].store(0);
    _slot = -1;
}

void CommandGroups::endAll() {
    g_ending.store(true);
    for (std::atomic<pid_t>& place : g_groups) {
        for (int waited = 0; place.load() == STARTING && waited < kStartingWaitMs; ++waited)
            pause1ms();
        const pid_t group = place.load();
        if (group > 0) kill(-group, SIGKILL);
    }
}
