#pragma once

namespace Tarvinox {

/// What the transport's Start opens: a bit set.
enum TRANSPORT_TYPE : int {
    TRANSPORT_UDP = 1,  ///< the UDP sockets
    TRANSPORT_TCP = 2,  ///< the TCP (or TLS) server
    TRANSPORT_BOTH = 3,
};

}  // namespace Tarvinox
