#pragma once

#include <sys/socket.h>
#include <vector>

#include "NetworkInfo.h"
#include "TarvinoxLoggable.h"

namespace Tarvinox {

/// A host name and what it resolves to. Resolution blocks the caller; one thread uses an
/// object at a time. Results: kTarvinoxSuccess or kTarvinoxFailure.
class SocketHost : public TarvinoxLoggable {
public:
    /// Failure numbers recorded in _lastError (with errno in _lastSystemError).
    static constexpr int kErrorHostName = 1352;    ///< the local host name could not be read
    static constexpr int kErrorHostLookup = 1353;  ///< an IPv4 name lookup failed

    /// Longest host name kept, without its terminator.
    static constexpr unsigned int kMaxHostName = 255;

    SocketHost();
    ~SocketHost();

    /// Clears the name, port and resolution results.
    void Init();
    void Reset();

    /// Reads the local host name.
    int Start();
    /// Does nothing.
    int Stop();
    /// Reads the local host name into _hostName.
    int GetHostName();
    /// Takes _hostName as a dotted IPv4 address, else looks it up by IPv4 name resolution;
    /// sets _ipv4Address to the (first) address. On failure records kErrorHostLookup and
    /// leaves the address unchanged.
    int GetHostByName();
    /// Resolves _hostName for any family. Each result in order replaces _socketAddress
    /// (so the last one wins); the last IPv4 result sets _ipv4Address, an IPv6 result sets
    /// _scopeId. Addresses not found in this look-up read 0. A failure is reported on
    /// standard error.
    int GetHostByNamev6();

    unsigned int _ipv4Address;              ///< last resolved IPv4 address, host byte order
    unsigned short _port;                   ///< port that goes with the host
    std::vector<NetworkInfo> _addresses;    ///< endpoints of the host
    char _hostName[kMaxHostName + 1];       ///< the name to resolve, or the local name
    struct sockaddr_storage _socketAddress; ///< last resolved address
    unsigned int _scopeId;                  ///< IPv6 scope id of the last resolved address
};

}  // namespace Tarvinox
