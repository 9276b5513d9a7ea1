#pragma once

#include "ConnectionHandle.h"

namespace Tarvinox {

/// Asks another device which devices it has discovered.
class IListDiscoveredService {
public:
    /// Sends "list" with "command" "discovered" and no endpoints on the connection.
    virtual void SendListDiscovered(ConnectionHandle connection) = 0;

protected:
    ~IListDiscoveredService() = default;
};

}  // namespace Tarvinox
