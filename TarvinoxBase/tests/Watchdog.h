#pragma once

// Header only.

#include <signal.h>
#include <sys/time.h>

namespace sturmetest {

/// While it lives, each wait in open() or write() that outlasts ten seconds ends with EINTR,
/// so that code waiting on a FIFO fails its test instead of holding it.
class Watchdog {
public:
    Watchdog() {
        struct sigaction action {};
        action.sa_handler = [](int) {};
        ::sigaction(SIGALRM, &action, &_previous);
        const struct itimerval every{{1, 0}, {10, 0}};
        ::setitimer(ITIMER_REAL, &every, nullptr);
    }
    ~Watchdog() {
        const struct itimerval off{};
        ::setitimer(ITIMER_REAL, &off, nullptr);
        ::sigaction(SIGALRM, &_previous, nullptr);
    }
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

private:
    struct sigaction _previous {};
};

}  // namespace sturmetest
