#pragma once

#include <string>
#include <vector>

#include "PrivateBus.h"

namespace zqtest {

/// Records the daemon's broadcastMessage signals on the system bus from the moment it is
/// made (sandbox tests).
class BroadcastListener {
public:
    /// Connects and subscribes; throws std::runtime_error when it cannot.
    BroadcastListener();
    BroadcastListener(const BroadcastListener&) = delete;
    BroadcastListener& operator=(const BroadcastListener&) = delete;

    /// The messages received so far and within `timeoutMs`, stopping early once `atLeast`
    /// have arrived. Each message is handed out once.
    std::vector<std::string> receive(size_t atLeast, int timeoutMs = 5000);

private:
    PrivateBus _bus;
};

}  // namespace zqtest
