/*
 * Finds the machine's own host name and resolves the name held to addresses. The name buffer links
 * the steps: GetHostName fills it, and both lookups read it. Start fetches the name only, so a
 * lookup is a separate call after it. GetHostName and GetHostByName record their failures in the
 * error members, while GetHostByNamev6 prints its own to stderr.
 */
#include "SocketHost.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <netdb.h>
#include <netinet/in.h>
#include <unistd.h>

#include "TarvinoxStatus.h"

namespace Tarvinox {

SocketHost::SocketHost() {
    Init();
}

SocketHost::~SocketHost() {
    Reset();
}

// The error members are left alone, so the last error can still be read after Reset.
void SocketHost::Init() {
    _ipv4Address = 0;
    _port = 0;
    std::memset(_hostName, 0, sizeof _hostName);
    std::memset(&_socketAddress, 0, sizeof _socketAddress);
    _scopeId = 0;
}

void SocketHost::Reset() {
    Init();
}

int SocketHost::Start() {
    return GetHostName() < 0 ? kTarvinoxFailure : kTarvinoxSuccess;
}

int SocketHost::Stop() {
    return kTarvinoxSuccess;
}

int SocketHost::GetHostName() {
    if (gethostname(_hostName, kMaxHostName) != 0) {
        _lastSystemError = errno;
        _lastError = kErrorHostName;
        return kTarvinoxFailure;
    }
    // A name that was cut short may come without its NUL. The buffer must hold kMaxHostName + 1
    // bytes for this.
    _hostName[kMaxHostName] = '\0';
    return kTarvinoxSuccess;
}

int SocketHost::GetHostByName() {
    _hostName[kMaxHostName] = '\0';
    struct in_addr dotted = {};
    if (inet_pton(AF_INET, _hostName, &dotted) == 1 && dotted.s_addr != htonl(INADDR_ANY) &&
        dotted.s_addr != htonl(INADDR_NONE)) {
        _ipv4Address = ntohl(dotted.s_addr);
        return kTarvinoxSuccess;
    }
    struct addrinfo hints = {};
    // Asking for IPv4 only is what makes the cast to sockaddr_in below valid.
    hints.ai_family = AF_INET;
    struct addrinfo* results = nullptr;
    const int status = getaddrinfo(_hostName, nullptr, &hints, &results);
    if (status != 0 || results == nullptr) {
        _lastSystemError = errno;
        _lastError = kErrorHostLookup;
        if (results != nullptr) freeaddrinfo(results);
        return kTarvinoxFailure;
    }
    _ipv4Address = ntohl(reinterpret_cast<const sockaddr_in*>(results->ai_addr)->sin_addr.s_addr);
    freeaddrinfo(results);
    return kTarvinoxSuccess;
}

int SocketHost::GetHostByNamev6() {
    _hostName[kMaxHostName] = '\0';
    struct addrinfo* results = nullptr;
    const int status = getaddrinfo(_hostName, nullptr, nullptr, &results);
    if (status != 0) {
        std::fprintf(stderr, "getaddrinfo: %s\n", gai_strerror(status));
        return kTarvinoxFailure;
    }
    // Cleared only after the lookup succeeded, so a failed one keeps the earlier addresses.
    _ipv4Address = 0;
    _scopeId = 0;
    std::memset(&_socketAddress, 0, sizeof _socketAddress);
    // Later entries replace earlier ones. With an IPv4 entry followed by an IPv6 one, the socket
    // address and scope are the IPv6 ones, while _ipv4Address keeps the IPv4 one.
    for (const struct addrinfo* r = results; r != nullptr; r = r->ai_next) {
        if (r->ai_family == AF_INET && r->ai_addrlen >= sizeof(sockaddr_in)) {
            const auto* in4 = reinterpret_cast<const sockaddr_in*>(r->ai_addr);
            // Zeroed again because the shorter IPv4 form would leave the tail of an earlier IPv6
            // entry behind it.
            std::memset(&_socketAddress, 0, sizeof _socketAddress);
            std::memcpy(&_socketAddress, in4, sizeof(sockaddr_in));
            _scopeId = 0;
            _ipv4Address = ntohl(in4->sin_addr.s_addr);
        } else if (r->ai_family == AF_INET6 && r->ai_addrlen >= sizeof(sockaddr_in6)) {
            const auto* in6 = reinterpret_cast<const sockaddr_in6*>(r->ai_addr);
            std::memset(&_socketAddress, 0, sizeof _socketAddress);
            std::memcpy(&_socketAddress, in6, sizeof(sockaddr_in6));
            _scopeId = in6->sin6_scope_id;
        }
    }
    freeaddrinfo(results);
    return kTarvinoxSuccess;
}

}  // namespace Tarvinox
