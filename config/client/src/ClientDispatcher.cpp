#include "ClientDispatcher.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace {

void setNonBlocking(int fd) {
    const int flags = fcntl(fd, F_GETFL);
    if (flags >= 0) fcntl(fd, F_SETFL, flags | O_NONBLOCK);
}

}  // namespace

ClientDispatcher::ClientDispatcher() {
    // A full pipe already holds a wake-up: writing must not block the caller, and taking
    // the wake-ups in must not block the loop.
    setNonBlocking(_fdunlock[0]);
    setNonBlocking(_fdunlock[1]);
}

ClientDispatcher::~ClientDispatcher() {
    close(_fdunlock[0]);
    close(_fdunlock[1]);
}

void ClientDispatcher::enter() {
    while (!_left.load()) do_iteration();
}

void ClientDispatcher::leave() {
    if (_left.exchange(true)) return;
    wake();
}

void ClientDispatcher::do_iteration() {
    BusDispatcher::do_iteration();
    // A wake-up written after this read finds its messages queued for the next turn, which
    // dispatches them before it waits.
    char bytes[64];
    while (read(_fdunlock[0], bytes, sizeof bytes) > 0) {
    }
}

void ClientDispatcher::wake() {
    const char byte = 0;
    while (write(_fdunlock[1], &byte, 1) < 0 && errno == EINTR) {
    }
}
