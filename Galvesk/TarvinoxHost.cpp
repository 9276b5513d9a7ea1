// The host's name and network interfaces, read through getifaddrs, the hardware address
// ioctl and the resolver state.
#include "TarvinoxHost.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <limits.h>
#include <net/if.h>
#include <netinet/in.h>
#include <resolv.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <set>
#include <system_error>
#include <vector>

namespace Tarvinox {

namespace {

using Address = NetworkInterface::Address;

/// The address held by `address`, IPv6 with its scope id; none for another family.
std::optional<Address> ToAddress(const sockaddr* address) {
    if (address == nullptr) return std::nullopt;
    if (address->sa_family == AF_INET) {
        const auto* v4 = reinterpret_cast<const sockaddr_in*>(address);
        return Address(boost::asio::ip::address_v4(ntohl(v4->sin_addr.s_addr)));
    }
    if (address->sa_family == AF_INET6) {
        const auto* v6 = reinterpret_cast<const sockaddr_in6*>(address);
        boost::asio::ip::address_v6::bytes_type bytes;
        std::memcpy(bytes.data(), v6->sin6_addr.s6_addr, bytes.size());
        return Address(boost::asio::ip::address_v6(bytes, v6->sin6_scope_id));
    }
    return std::nullopt;
}

/// Copies the first `length` bytes (at most 14) of the hardware address of interface
/// `name` into `out`; false when it cannot be read.
bool ReadMac(const std::string& name, uint8_t* out, std::size_t length) {
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    ifreq request{};
    name.copy(request.ifr_name, IFNAMSIZ - 1);
    const bool read = ::ioctl(fd, SIOCGIFHWADDR, &request) == 0;
    ::close(fd);
    if (!read) return false;
    std::memcpy(out, request.ifr_hwaddr.sa_data, std::min(length, sizeof(request.ifr_hwaddr.sa_data)));
    return true;
}

/// Adds one IPv4 or IPv6 entry to `interface`: its name, MAC and, when the entry has a
/// netmask, its address and mask. False for an entry of another family or none.
bool EachAdapter(const ifaddrs& entry, NetworkInterface& interface) {
    const std::optional<Address> address = ToAddress(entry.ifa_addr);
    if (!address) return false;
    interface.SetName(entry.ifa_name);
    ReadMac(entry.ifa_name, interface.MAC_as_uchar(), kMacLength);
    if (entry.ifa_netmask != nullptr) {
        const std::optional<Address> mask = ToAddress(entry.ifa_netmask);
        if (mask) interface.AddNetwork(*address, *mask);
    }
    return true;
}

/// Every interface name in the list, once each, in ascending byte order.
std::set<std::string> CollectNames(const ifaddrs* list) {
    std::set<std::string> names;
    for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
        if (entry->ifa_name != nullptr) names.insert(entry->ifa_name);
    }
    return names;
}

/// The resolver's name servers; an entry of neither family gives 0.0.0.0.
std::vector<Address> ResolverServers() {
    std::vector<Address> servers;
    struct __res_state state {};
    if (res_ninit(&state) != 0) return servers;
    for (int i = 0; i < state.nscount && i < MAXNS; ++i) {
        const sockaddr_in6* v6 = state._u._ext.nsaddrs[i];
        std::optional<Address> server;
        if (v6 != nullptr && v6->sin6_family == AF_INET6)
            server = ToAddress(reinterpret_cast<const sockaddr*>(v6));
        else if (state.nsaddr_list[i].sin_family == AF_INET)
            server = ToAddress(reinterpret_cast<const sockaddr*>(&state.nsaddr_list[i]));
        servers.push_back(server.value_or(Address(boost::asio::ip::address_v4::any())));
    }
    res_nclose(&state);
    return servers;
}

}  // namespace

std::string TarvinoxHost::Name() {
    std::array<char, HOST_NAME_MAX + 1> name{};
    if (::gethostname(name.data(), name.size() - 1) != 0) throw std::system_error(errno, std::system_category());
    return name.data();
}

void TarvinoxHost::EnumerateInterface(InterfaceCallback callback) { Tarvinox::EnumerateInterface(callback); }

void EnumerateInterface(InterfaceCallback callback) {
    ifaddrs* entries = nullptr;
    if (::getifaddrs(&entries) != 0) entries = nullptr;
    const std::unique_ptr<ifaddrs, void (*)(ifaddrs*)> owner(entries, ::freeifaddrs);
    const ifaddrs* list = owner.get();
    const std::set<std::string> names = CollectNames(list);
    const std::vector<Address> dns = ResolverServers();
    bool going = true;
    for (auto name = names.begin(); going && name != names.end(); ++name) {
        NetworkInterface interface;
        for (const ifaddrs* entry = list; going && entry != nullptr; entry = entry->ifa_next) {
            if (entry->ifa_name == nullptr || *name != entry->ifa_name) continue;
            if (!EachAdapter(*entry, interface)) continue;
            interface.SetDnsServer(dns);
            going = callback(interface);
        }
    }
}

}  // namespace Tarvinox
