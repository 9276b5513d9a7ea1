#pragma once

#include <vector>

#include "ConnectionContext.h"
#include "ConnectionHandle.h"

namespace Tarvinox {

/// The runtime's records of the live connections, as the services read them.
class IConnectionContextProvider {
public:
    /// The connection's record, or ConnectionContext::Empty (compare addresses) when
    /// there is none.
    virtual const ConnectionContext& GetConnectionContext(ConnectionHandle connection) const = 0;
    /// Copies of all records, in handle order.
    virtual std::vector<ConnectionContext> GetOstrelRemoteInfo() const = 0;
    /// False when the handle is unknown.
    virtual bool SetIsAckRequired(ConnectionHandle connection, bool required) = 0;
    /// False when the handle is unknown.
    virtual bool GetIsAckRequired(ConnectionHandle connection) = 0;

protected:
    ~IConnectionContextProvider() = default;
};

}  // namespace Tarvinox
