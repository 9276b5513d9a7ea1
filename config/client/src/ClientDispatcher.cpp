#include "ClientDispatcher.h"

#include <unistd.h>

#include <cerrno>

ClientDispatcher::~ClientDispatcher() {
    close(_fdunlock[0]);
    close(_fdunlock[1]);
}

void ClientDispatcher::enter() {
    while (!_left.load()) do_iteration();
}

void ClientDispatcher::leave() {
    if (_left.exchange(true)) return;
    // Wakes a loop that waits for bus traffic; the byte is never read, the loop ends.
    const char wake = 0;
    while (write(_fdunlock[1], &wake, 1) < 0 && errno == EINTR) {
    }
}
