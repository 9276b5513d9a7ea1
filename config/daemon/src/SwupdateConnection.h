#pragma once

// One connection to SWUpdate's control socket (the name the client library uses), with every
// step bounded by a deadline, and only to a SWUpdate that runs as root. The client library's
// own requests connect, send and wait without a limit: a SWUpdate that is stopped, or any
// process listening on that name and answering nothing, would hold their caller for good.

#include <chrono>
#include <vector>

#include <network_ipc.h>

class SwupdateConnection {
public:
    using Clock = std::chrono::steady_clock;

    SwupdateConnection() = default;
    /// Closes the connection.
    ~SwupdateConnection();
    SwupdateConnection(const SwupdateConnection&) = delete;
    SwupdateConnection& operator=(const SwupdateConnection&) = delete;

    /// Connects to the control socket: true when the connection was made before `deadline`
    /// and the listener runs as root; false, with nothing open, otherwise.
    bool open(Clock::time_point deadline);
    /// Sends the whole `message`: false when it could not be sent before `deadline`.
    bool send(const ipc_message& message, Clock::time_point deadline);
    /// Reads one whole message into `message`: true; false when SWUpdate closed the
    /// connection or it failed, and false with errno ETIMEDOUT when `deadline` passed first.
    bool receive(ipc_message& message, Clock::time_point deadline);
    /// Whether a message has begun to arrive, waiting for it at most until `deadline`.
    bool readable(Clock::time_point deadline) const;
    /// The descriptor, -1 when not connected.
    int descriptor() const { return _fd; }

    /// Sends a status request over a connection of its own and reads the reply, all before
    /// `deadline`: true with the whole reply in `reply`.
    static bool requestStatus(ipc_message& reply, Clock::time_point deadline);

private:
    void close();

    int _fd = -1;
};
