#pragma once

// The configuration daemon as a bus peer sees it, for sandbox tests: whether its name has
// an owner, and its methods called with busctl the way an operator would.

#include <string>
#include <vector>

#include <json/value.h>

namespace zqtest {

/// busctl's answer to one method call.
struct BusReply {
    bool ok = false;      ///< the call returned (busctl ended with status 0)
    Json::Value values;   ///< the reply's values in order (an array), when ok
    std::string errors;   ///< what busctl wrote to standard error
};

class DaemonBus {
public:
    DaemonBus() = delete;

    /// Whether the daemon's bus name has an owner now.
    static bool nameOwned();
    /// Waits until the name has an owner (`owned`) or has none; false past the deadline.
    static bool waitForName(bool owned, int timeoutMs);

    /// Stops the sandbox's system bus and starts a new one on the same socket, as a
    /// device's supervisor restarts a bus daemon that died: true once the new bus answers.
    static bool restartSystemBus();

    /// Calls `method` of the daemon's interface with busctl; `signature` and `arguments` as
    /// busctl takes them. `runAs`, when given, is put before busctl (for example setpriv
    /// with its options and "--") to call as another user.
    static BusReply call(const std::string& method, const std::string& signature = "",
                         const std::vector<std::string>& arguments = {},
                         const std::vector<std::string>& runAs = {});
    /// Calls `method` with the string `arguments` through the bus library itself, with
    /// `interface` as the call's interface header, or with none when it is null (busctl
    /// always sends one); unlike busctl's command line, no length limits an argument. The
    /// reply's string and int32 values in `values`; an error reply's name, ": " and text in
    /// `errors`.
    static BusReply callDirect(const char* interface, const std::string& method,
                               const std::vector<std::string>& arguments = {});
};

}  // namespace zqtest
