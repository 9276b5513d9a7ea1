/*
 * Blocks SIGINT and SIGTERM in the constructing thread, so they stay pending for Wait; threads
 * started afterwards inherit the mask.
 */
#include "StopSignals.h"

#include <pthread.h>
#include <unistd.h>

StopSignals::StopSignals() {
    sigemptyset(&_signals);
    sigaddset(&_signals, SIGINT);
    sigaddset(&_signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &_signals, nullptr);
}

int StopSignals::Wait() {
    int signal = 0;
    while (sigwait(&_signals, &signal) != 0) {
    }
    return signal;
}

void StopSignals::Raise() { kill(getpid(), SIGTERM); }
