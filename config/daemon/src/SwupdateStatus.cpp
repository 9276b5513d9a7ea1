/*
 * Performs one status exchange with SWUpdate per call: connect, send a request, read a reply of
 * fixed size, close. The socket is non-blocking, and a single absolute deadline is handed down
 * through every step, so the time one step uses is gone for the next. No state outlives a call,
 * and the caller's reply is written only after a complete answer.
 */
#include "SwupdateStatus.h"

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

/// Pause before another try at a socket whose queue of connections is full.
constexpr int kQueueFullPauseMs = 20;

// Milliseconds left until `deadline`, at least 0.
int millisecondsLeft(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    // Rounding is towards zero: 0.9 ms left gives 0, which makes poll() return at once. Negative
    // values must not get through, since poll() would then wait without end.
    return left > 0 ? static_cast<int>(left) : 0;
}

// Waits until `fd` is ready for `events`; false when the deadline passed first.
bool await(int fd, short events, Clock::time_point deadline) {
    for (;;) {
        pollfd watched = {fd, events, 0};
        const int ready = poll(&watched, 1, millisecondsLeft(deadline));
        if (ready > 0) return true;
        // An interrupted poll() goes round again with the time that is left; a timeout and any
        // other error both end as false.
        if (ready == 0 || errno != EINTR) return false;
    }
}

// A socket of its own whose connection has been made, or -1.
int connectTo(const char* path, Clock::time_point deadline) {
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    // A name that fills sun_path leaves no byte for the terminating null and is refused, which
    // keeps the strcpy() within bounds.
    if (!path || strlen(path) >= sizeof address.sun_path) return -1;
    strcpy(address.sun_path, path);
    // Non-blocking mode is what lets the deadline hold: connect(), send() and recv() return at
    // once, and the waiting is left to poll(). SOCK_CLOEXEC keeps the descriptor out of programs
    // the process executes.
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return -1;
    for (;;) {
        if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0)
            return fd;
        // A listener that takes no connection fills its queue: each try fails at once.
        if (errno == EAGAIN && millisecondsLeft(deadline) > 0) {
            poll(nullptr, 0, kQueueFullPauseMs);
            continue;
        }
        if (errno == EINTR) continue;
        int error = errno;
        socklen_t length = sizeof error;
        // A connection in progress turns writable when it fails too, so SO_ERROR must read 0
        // before the descriptor is handed out.
        if (errno == EINPROGRESS && await(fd, POLLOUT, deadline) &&
            getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0)
            return fd;
        close(fd);
        return -1;
    }
}

bool sendAll(int fd, const char* data, size_t size, Clock::time_point deadline) {
    size_t done = 0;
    while (done < size) {
        const ssize_t n = send(fd, data + done, size - done, MSG_NOSIGNAL);
        if (n > 0) {
            // The kernel may take part of the data: if 100 of 300 bytes went out, the next round
            // sends 200 from offset 100.
            done += static_cast<size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && errno == EAGAIN) {
            if (!await(fd, POLLOUT, deadline)) return false;
        } else {
            return false;
        }
    }
    return true;
}

bool receiveAll(int fd, char* data, size_t size, Clock::time_point deadline) {
    size_t done = 0;
    while (done < size) {
        // A stream socket keeps no message boundaries, so a reply may come in pieces; reading goes
        // on until `size` bytes are in.
        const ssize_t n = recv(fd, data + done, size - done, 0);
        if (n > 0) {
            done += static_cast<size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && errno == EAGAIN) {
            if (!await(fd, POLLIN, deadline)) return false;
        } else {
            return false;  // the peer closed, or the socket failed
        }
    }
    return true;
}

}  // namespace

bool SwupdateStatus::request(ipc_message& reply, Clock::time_point deadline) {
    const int fd = connectTo(get_ctrl_socket(), deadline);
    if (fd < 0) return false;
    ipc_message message;
    memset(&message, 0, sizeof message);
    message.magic = IPC_MAGIC;
    message.type = GET_STATUS;
    ipc_message received;
    const bool answered =
        sendAll(fd, reinterpret_cast<const char*>(&message), sizeof message, deadline) &&
        receiveAll(fd, reinterpret_cast<char*>(&received), sizeof received, deadline);
    // Reached whether or not the exchange succeeded, so the descriptor is released on both paths.
    close(fd);
    if (answered) reply = received;
    return answered;
}
