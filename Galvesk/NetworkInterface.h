#pragma once

#include <boost/asio/ip/address.hpp>

#include <cstdint>
#include <string>
#include <vector>

#include "MacAddress.h"

namespace Tarvinox {

/// One network interface of the host: its name, hardware address, addresses with their
/// masks, gateways and the resolver's DNS servers.
class NetworkInterface {
public:
    using Address = boost::asio::ip::address;

    const std::string& Name() const { return _name; }
    void SetName(const std::string& name) { _name = name; }
    /// "00-1A-2B-3C-4D-5E": six upper-case hex fields joined by "-".
    std::string MAC_as_str() const;
    /// The six MAC bytes; all zero when the hardware address could not be read.
    uint8_t* MAC_as_uchar() { return _mac; }
    const uint8_t* MAC_as_uchar() const { return _mac; }
    bool IsDHCP() const { return _dhcp; }
    /// The IPv4 addresses, in the order they were added, joined by ", "; "" for none.
    std::string IPv4() const;
    /// The IPv6 addresses (with "%scope" where they have one), joined by ", "; "" for none.
    std::string IPv6() const;
    /// The gateways joined by ", ".
    std::string Gateway() const;
    std::vector<Address> Dns() const { return _dns; }

    void SetDnsServer(const std::vector<Address>& servers) { _dns = servers; }
    void AddDnsServer(const Address& server) { _dns.push_back(server); }
    void AddGateway(const Address& gateway) { _gateways.push_back(gateway); }
    /// Appends the address and its mask; the n-th mask belongs to the n-th address.
    void AddNetwork(const Address& address, const Address& mask);
    /// Appends the address only: the prefix length is not kept.
    void AddNetwork(const Address& address, uint8_t prefixLength);

private:
    bool _dhcp = false;
    std::string _name;
    uint8_t _mac[kMacLength] = {};
    std::vector<Address> _gateways;
    std::vector<Address> _addresses;
    std::vector<Address> _masks;
    std::vector<Address> _dns;
};

/// The addresses' text forms with `separator` between neighbours; "" for none.
std::string join_vector(const std::vector<NetworkInterface::Address>& addresses, const std::string& separator);

}  // namespace Tarvinox
