#pragma once

#include <cstdint>
#include <optional>

namespace Tarvinox {

/// How many bytes sent on the TCP connection of `descriptor` its peer took (acknowledged),
/// as the system counts them since the connection began; nothing when the system does not
/// tell (not a TCP socket, or a kernel older than 4.1). Unlike what was written into the
/// socket, this counts only what left its send queue for the peer.
std::optional<uint64_t> BytesAcked(int descriptor);

}  // namespace Tarvinox
