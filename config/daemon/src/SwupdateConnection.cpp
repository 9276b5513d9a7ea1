/*
 * Exchanges fixed-size messages with SWUpdate's control socket over a non-blocking descriptor.
 * Each step tries its system call first and polls when the kernel reports that it would block,
 * until an absolute deadline that several steps can share. open() must succeed before send(),
 * receive() or readable() can; it keeps a descriptor once the peer has proved to be root. A send()
 * or receive() that fails midway leaves the connection open with part of a message moved, so the
 * stream is usable again after another open().
 */
#include "SwupdateConnection.h"

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "SwupdateSockets.h"
#include "ZqLogger.h"

namespace {

CZqLogger logger("ExecHandler");

using Clock = SwupdateConnection::Clock;

/// Pause before another try at a socket whose queue of connections is full.
constexpr int kQueueFullPauseMs = 20;

// Milliseconds left until `deadline`, at least 0.
int millisecondsLeft(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    // poll() takes a negative timeout as no limit, so a deadline 5 ms past must give 0, not -5.
    return left > 0 ? static_cast<int>(left) : 0;
}

// Waits until `fd` is ready for `events`; false (errno ETIMEDOUT) when the deadline passed
// first.
bool await(int fd, short events, Clock::time_point deadline) {
    for (;;) {
        pollfd watched = {fd, events, 0};
        // The time left is worked out anew each round, so signals cannot stretch the wait. A
        // deadline already past still gets one look at the descriptor.
        const int ready = poll(&watched, 1, millisecondsLeft(deadline));
        // An error or hang-up counts as ready too: the caller's next call on the descriptor
        // reports it.
        if (ready > 0) return true;
        if (ready == 0) {
            // poll() leaves errno alone on a timeout; SwupdateNotifications::awaitEnd() tells
            // silence from a lost connection by this value.
            errno = ETIMEDOUT;
            return false;
        }
        if (errno != EINTR) return false;
    }
}

// A socket of its own whose connection to `path` has been made, or -1.
int connectTo(const char* path, Clock::time_point deadline) {
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    // The terminating null needs a byte as well: with a sun_path of 108 bytes, a name of 107
    // characters is the longest that strcpy() may copy.
    if (!path || strlen(path) >= sizeof address.sun_path) return -1;
    strcpy(address.sun_path, path);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return -1;
    for (;;) {
        if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0)
            return fd;
        // A listener that takes no connection fills its queue: each try fails at once.
        if (errno == EAGAIN && millisecondsLeft(deadline) > 0) {
            // A full queue gives no descriptor event to wait for, so this poll() without
            // descriptors merely sleeps.
            poll(nullptr, 0, kQueueFullPauseMs);
            continue;
        }
        if (errno == EINTR) continue;
        int error = errno;
        socklen_t length = sizeof error;
        // Writable means that the attempt has ended, not that it succeeded: SO_ERROR holds the
        // outcome.
        if (errno == EINPROGRESS && await(fd, POLLOUT, deadline) &&
            getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0)
            return fd;
        ::close(fd);
        return -1;
    }
}

}  // namespace

SwupdateConnection::~SwupdateConnection() {
    close();
}

void SwupdateConnection::close() {
    if (_fd >= 0) ::close(_fd);
    // Forgetting the number makes a second close harmless; the kernel may have given it to another
    // file by then.
    _fd = -1;
}

bool SwupdateConnection::open(Clock::time_point deadline) {
    close();
    const int fd = connectTo(get_ctrl_socket(), deadline);
    if (fd < 0) return false;
    // Whoever bound the name first listens there: only SWUpdate itself, root, is talked to.
    if (!SwupdateSockets::peerIsRoot(fd)) {
        logger.zqError("The process listening at %s does not run as root; not talking to it",
                       get_ctrl_socket());
        ::close(fd);
        // Set last, because logging and closing may change errno.
        errno = EPERM;
        return false;
    }
    _fd = fd;
    return true;
}

bool SwupdateConnection::send(const ipc_message& message, Clock::time_point deadline) {
    const char* data = reinterpret_cast<const char*>(&message);
    size_t done = 0;
    while (_fd >= 0 && done < sizeof message) {
        // MSG_NOSIGNAL turns a closed peer into an EPIPE error instead of a SIGPIPE, which by
        // default ends the process.
        const ssize_t n = ::send(_fd, data + done, sizeof message - done, MSG_NOSIGNAL);
        if (n > 0) {
            done += static_cast<size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && errno == EAGAIN) {
            if (!await(_fd, POLLOUT, deadline)) return false;
        } else {
            return false;
        }
    }
    return done == sizeof message;
}

bool SwupdateConnection::receive(ipc_message& message, Clock::time_point deadline) {
    // Collected apart, so that the caller's message stays untouched unless a whole one has
    // arrived.
    ipc_message received;
    char* data = reinterpret_cast<char*>(&received);
    size_t done = 0;
    while (_fd >= 0 && done < sizeof received) {
        const ssize_t n = recv(_fd, data + done, sizeof received - done, 0);
        if (n > 0) {
            done += static_cast<size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && errno == EAGAIN) {
            if (!await(_fd, POLLIN, deadline)) return false;
        } else {
            // A recv() of 0 sets no errno: an ETIMEDOUT left from earlier would pass for a
            // timeout.
            if (n == 0) errno = ECONNRESET;  // SWUpdate closed the connection
            return false;
        }
    }
    if (done != sizeof received) return false;
    message = received;
    return true;
}

bool SwupdateConnection::readable(Clock::time_point deadline) const {
    // A connection closed by the peer is readable as well; the receive() that follows then fails.
    return _fd >= 0 && await(_fd, POLLIN, deadline);
}

bool SwupdateConnection::requestStatus(ipc_message& reply, Clock::time_point deadline) {
    SwupdateConnection connection;
    ipc_message request;
    memset(&request, 0, sizeof request);
    request.magic = IPC_MAGIC;
    request.type = GET_STATUS;
    // All three steps draw on one deadline: if connecting takes 300 ms of a second, 700 ms remain
    // for the rest. The reply's magic and type are left for the caller to check.
    return connection.open(deadline) && connection.send(request, deadline) &&
           connection.receive(reply, deadline);
}
