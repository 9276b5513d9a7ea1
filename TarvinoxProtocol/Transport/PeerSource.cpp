/*
 * Reduces an address to the unit by which peers are counted: IPv4 whole, even when mapped into
 * IPv6, other IPv6 by its first 64 bits.
 */
#include "PeerSource.h"

#include <algorithm>

namespace Tarvinox {

boost::asio::ip::address PeerSource(const boost::asio::ip::address& address) {
    if (!address.is_v6()) return address;
    const boost::asio::ip::address_v6 v6 = address.to_v6();
    if (v6.is_v4_mapped()) return boost::asio::ip::make_address_v4(boost::asio::ip::v4_mapped, v6);
    boost::asio::ip::address_v6::bytes_type bytes = v6.to_bytes();
    std::fill(bytes.begin() + 8, bytes.end(), 0);
    return boost::asio::ip::address_v6(bytes);
}

}  // namespace Tarvinox
