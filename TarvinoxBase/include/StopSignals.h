#pragma once

#include <signal.h>

/// SIGINT and SIGTERM as the one way the program stops: from construction on they are
/// blocked in the constructing thread and in every thread it starts afterwards, and only
/// Wait takes them. Construct it before any thread starts.
class StopSignals {
public:
    StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    /// Blocks until SIGINT or SIGTERM arrives; returns its number.
    int Wait();
    /// Asks the process to stop, as SIGTERM from outside does. Callable from any thread.
    static void Raise();

private:
    sigset_t _signals;
};
