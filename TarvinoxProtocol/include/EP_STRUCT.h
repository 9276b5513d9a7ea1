#pragma once

#include <boost/asio/ip/address.hpp>

#include <cstdint>

namespace Tarvinox {

/// The listener endpoint given to the transport's Start.
struct EP_STRUCT {
    boost::asio::ip::address address;  ///< IPv4, or IPv6 with scope id; default 0.0.0.0
    uint16_t port = 0;                 ///< TCP server and both UDP sockets
    boost::asio::ip::address subnet;   ///< IPv4 mask of the listening interface
};

}  // namespace Tarvinox
