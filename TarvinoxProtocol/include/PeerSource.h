#pragma once

#include <boost/asio/ip/address.hpp>

namespace Tarvinox {

/// The source a peer's address counts for when connections are shared out between
/// peers: an IPv4 address itself (an IPv4-mapped IPv6 address counts as its IPv4 address),
/// and for any other IPv6 address its /64 network, since one host may use every address of
/// the /64 it is given.
boost::asio::ip::address PeerSource(const boost::asio::ip::address& address);

}  // namespace Tarvinox
