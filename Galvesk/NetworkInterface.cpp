/*
 * Builds the text forms of an interface's addresses and gateways and appends to its address lists.
 * The address getters first pick one family out of the shared list and then join it, so IPv4 and
 * IPv6 entries may be added in mixed order. Nothing is cached: a getter reads the lists as they
 * stand at the call.
 */
#include "NetworkInterface.h"

namespace Tarvinox {

namespace {

/// The addresses of one family, in list order.
std::vector<NetworkInterface::Address> OfFamily(const std::vector<NetworkInterface::Address>& addresses, bool v6) {
    std::vector<NetworkInterface::Address> selected;
    for (const NetworkInterface::Address& address : addresses) {
        // A false is_v6() means IPv4, as an asio address holds one of the two.
        if (address.is_v6() == v6) selected.push_back(address);
    }
    return selected;
}

}  // namespace

std::string join_vector(const std::vector<NetworkInterface::Address>& addresses, const std::string& separator) {
    std::string text;
    for (const NetworkInterface::Address& address : addresses) {
        if (!text.empty()) text += separator;
        text += address.to_string();
    }
    return text;
}

std::string NetworkInterface::MAC_as_str() const { return FormatMac(_mac, '-', false, true); }

std::string NetworkInterface::IPv4() const { return join_vector(OfFamily(_addresses, false), ", "); }

std::string NetworkInterface::IPv6() const { return join_vector(OfFamily(_addresses, true), ", "); }

std::string NetworkInterface::Gateway() const { return join_vector(_gateways, ", "); }

void NetworkInterface::AddNetwork(const Address& address, const Address& mask) {
    _addresses.push_back(address);
    _masks.push_back(mask);
}

void NetworkInterface::AddNetwork(const Address& address, uint8_t) { _addresses.push_back(address); }

}  // namespace Tarvinox
