/*
 * Gives socket code a poll that answers at once, a short sleep and access to socket-level options,
 * and keeps no state between calls. PollSocket recasts what poll() reports in the terms of
 * select().
 */
#include "SocketWait.h"

#include <cerrno>
#include <ctime>
#include <poll.h>
#include <sys/socket.h>

namespace Tarvinox {

SocketReadiness PollSocket(int descriptor, bool read, bool write, bool exception) {
    SocketReadiness found;
    struct pollfd entry = {};
    entry.fd = descriptor;
    entry.events = static_cast<short>((read ? POLLIN : 0) | (write ? POLLOUT : 0) |
                                      (exception ? POLLPRI : 0));
    const int polled = poll(&entry, 1, 0);
    if (polled < 0) {
        found.result = -1;
        return found;
    }
    if (polled == 0) return found;
    // poll() reports a bad descriptor as an event, not as a failure; here it becomes the -1 with
    // EBADF that select() gives.
    if ((entry.revents & POLLNVAL) != 0) {
        errno = EBADF;
        found.result = -1;
        return found;
    }
    found.readable = read && (entry.revents & (POLLIN | POLLHUP | POLLERR)) != 0;
    found.writable = write && (entry.revents & (POLLOUT | POLLERR)) != 0;
    found.exception = exception && (entry.revents & POLLPRI) != 0;
    // This can be 0 although poll() found something, such as a hang-up when only writing was asked
    // for.
    found.result = int(found.readable) + int(found.writable) + int(found.exception);
    return found;
}

void SleepOneTick() {
    struct timespec left = {0, 10 * 1000 * 1000};
    // nanosleep writes the time still left back into its argument, so a repeat does not start
    // over.
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

bool ReadPendingError(int descriptor, int& error) {
    error = 0;
    socklen_t length = sizeof error;
    if (getsockopt(descriptor, SOL_SOCKET, SO_ERROR, &error, &length) != 0) {
        error = 0;
        return false;
    }
    return true;
}

bool SetSocketOption(int descriptor, int option, int value) {
    return setsockopt(descriptor, SOL_SOCKET, option, &value, sizeof value) == 0;
}

}  // namespace Tarvinox
