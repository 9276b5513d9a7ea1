#pragma once

// SWUpdate's notifications, subscribed to over its control socket: how an upgrade learns
// that the installation it started has ended, and how.
//
// SWUpdate sends each notification to every subscriber the moment it makes it, and it
// registers a subscriber before it answers the subscription. Its progress socket gives no
// such promise: it takes connections on a thread of its own and sends only to those taken
// already, so on a loaded machine a small installation can begin and end before a progress
// connection made in time is taken, and its end is never seen. A status request is no
// better: each reply hands out one queued notification, which another client may have taken.

#include <chrono>

#include "SwupdateConnection.h"

class SwupdateNotifications {
public:
    using Clock = SwupdateConnection::Clock;

    /// How the installation ended, as awaitEnd() saw it.
    enum class End {
        Succeeded,  ///< SWUpdate reported success, then went idle
        Failed,     ///< it reported no success before it went idle
        Gone,       ///< it closed the subscription first (stopped, or died)
        Silent,     ///< it sent nothing for as long as awaitEnd() waits
    };

    /// Subscribes to the notifications of a SWUpdate that runs as root, and reads past the
    /// notifications of earlier installations it sends first. True when subscribed before
    /// `deadline`; what it sends from then on belongs to installations started afterwards.
    bool subscribe(Clock::time_point deadline);
    /// Reads the notifications until the installation started after subscribe() ends: when
    /// SWUpdate, having begun it, reports itself idle again. Waits at most `silence` for
    /// each notification. Reading also keeps SWUpdate from blocking on this subscriber.
    End awaitEnd(std::chrono::milliseconds silence);

private:
    /// Reads every notification that arrives until SWUpdate has answered a status request
    /// on a second connection: it sends a new subscriber the notifications it still queues
    /// before it takes the next connection, so by the answer they have all arrived.
    bool readPastHistory(Clock::time_point deadline);

    SwupdateConnection _subscription;
};
