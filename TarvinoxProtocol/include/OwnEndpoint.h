#pragma once

#include <boost/asio/ip/address.hpp>
#include <boost/asio/ip/udp.hpp>

#include "EP_STRUCT.h"

namespace Tarvinox {

/// Whether a datagram from `sender` is one this device sent itself, as a host hears its
/// own broadcasts: it comes from the listener's port and from the listener's address, or,
/// for a wildcard listener, from any address of the host's interfaces.
bool IsOwnEndpoint(const EP_STRUCT& listener, const boost::asio::ip::udp::endpoint& sender);

/// Whether one of the host's interfaces holds `address` (IPv4, IPv6, or IPv4 mapped into
/// IPv6). False when the interfaces cannot be read.
bool IsHostAddress(const boost::asio::ip::address& address);

}  // namespace Tarvinox
