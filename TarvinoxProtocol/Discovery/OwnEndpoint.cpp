#include "OwnEndpoint.h"

#include <ifaddrs.h>
#include <netinet/in.h>

#include <cstring>

namespace Tarvinox {

namespace {

/// `address` with an IPv4 address mapped into IPv6 read as the IPv4 address.
boost::asio::ip::address Unmapped(const boost::asio::ip::address& address) {
    if (address.is_v6() && address.to_v6().is_v4_mapped()) {
        return boost::asio::ip::make_address_v4(boost::asio::ip::v4_mapped, address.to_v6());
    }
    return address;
}

/// Whether the interface address `entry` has the bytes of `address`; the scope of an
/// IPv6 address is not compared.
bool SameBytes(const sockaddr& entry, const boost::asio::ip::address& address) {
    if (entry.sa_family == AF_INET && address.is_v4()) {
        const auto bytes = address.to_v4().to_bytes();
        return std::memcmp(&reinterpret_cast<const sockaddr_in&>(entry).sin_addr, bytes.data(), bytes.size()) == 0;
    }
    if (entry.sa_family == AF_INET6 && address.is_v6()) {
        const auto bytes = address.to_v6().to_bytes();
        return std::memcmp(&reinterpret_cast<const sockaddr_in6&>(entry).sin6_addr, bytes.data(), bytes.size()) == 0;
    }
    return false;
}

}  // namespace

bool IsHostAddress(const boost::asio::ip::address& address) {
    const boost::asio::ip::address wanted = Unmapped(address);
    ifaddrs* entries = nullptr;
    if (::getifaddrs(&entries) != 0) return false;
    bool found = false;
    for (const ifaddrs* entry = entries; entry != nullptr && !found; entry = entry->ifa_next) {
        found = entry->ifa_addr != nullptr && SameBytes(*entry->ifa_addr, wanted);
    }
    ::freeifaddrs(entries);
    return found;
}

bool IsOwnEndpoint(const EP_STRUCT& listener, const boost::asio::ip::udp::endpoint& sender) {
    if (sender.port() != listener.port) return false;
    if (!listener.address.is_unspecified()) return Unmapped(sender.address()) == Unmapped(listener.address);
    return IsHostAddress(sender.address());
}

}  // namespace Tarvinox
