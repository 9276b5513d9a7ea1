#pragma once

#include <functional>
#include <string>

#include "NetworkInterface.h"

namespace Tarvinox {

/// Called once per IPv4 or IPv6 address of each interface; returns false to stop.
using InterfaceCallback = std::function<bool(NetworkInterface&)>;

/// The host the device runs on.
class TarvinoxHost {
public:
    /// The host name. Throws std::system_error when it cannot be read.
    std::string Name();
    /// Tarvinox::EnumerateInterface with a copy of `callback`.
    void EnumerateInterface(InterfaceCallback callback);
};

/// Reports the host's interfaces, names in ascending byte order. For each name, each
/// IPv4 or IPv6 address entry of that interface calls `callback` once with the
/// interface as it stands after adding that entry, so an interface with two addresses
/// is reported twice, the second time with both. Every report carries the resolver's
/// DNS servers. An interface without such an address is not reported. Enumeration ends
/// at once when the callback returns false.
void EnumerateInterface(InterfaceCallback callback);

}  // namespace Tarvinox
