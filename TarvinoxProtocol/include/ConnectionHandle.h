#pragma once

#include <cstdint>

namespace Tarvinox {

/// Names one peer connection in every transport, dispatcher and service call: the address
/// of the connection's TCP socket, or of the UDP socket that received a datagram. Only
/// compared by value; ordered by its numeric value where it keys a map.
typedef void* ConnectionHandle;

/// "No connection": all bits set. A null handle means the same.
inline ConnectionHandle const kNoConnection = reinterpret_cast<ConnectionHandle>(~static_cast<uintptr_t>(0));

/// True unless the handle is null or kNoConnection.
inline bool IsConnection(ConnectionHandle handle) {
    return handle != nullptr && handle != kNoConnection;
}

}  // namespace Tarvinox
