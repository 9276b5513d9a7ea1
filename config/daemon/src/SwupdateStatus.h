#pragma once

// SWUpdate's status, asked over its control socket with every step bounded. The client
// library's own request connects, sends and waits for the reply without a limit: a SWUpdate
// that is stopped, or any process listening on that socket (in a folder every user may
// write) and answering nothing, would hold its caller for good.

#include <chrono>

#include <network_ipc.h>

class SwupdateStatus {
public:
    SwupdateStatus() = delete;

    /// Asks SWUpdate for its status at the socket the client library names. True with the
    /// whole reply in `reply` when it came before `deadline`; false when the socket could
    /// not be reached, the request not sent, or no whole reply read by then.
    static bool request(ipc_message& reply, std::chrono::steady_clock::time_point deadline);
};
