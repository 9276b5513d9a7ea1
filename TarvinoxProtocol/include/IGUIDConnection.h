#pragma once

#include <boost/uuid/uuid.hpp>

#include "ConnectionContext.h"
#include "ConnectionHandle.h"

namespace Tarvinox {

class Message;

/// Connections to peers known by their uuid: the program's way to open one, and to find
/// the one it opened. Programs call the operations by slot, so their order is fixed. Runs
/// on the IO thread like every other driver call.
class IGUIDConnection {
public:
    /// The first connection this side opened to the peer `uuid` that still belongs to it,
    /// or ConnectionContext::Empty (compare addresses).
    virtual const ConnectionContext& GetConnectionByUuid(const boost::uuids::uuid& uuid) = 0;
    /// The connection's record, or ConnectionContext::Empty.
    virtual const ConnectionContext& GetConnectionByHandle(ConnectionHandle connection) = 0;
    /// Opens a connection to the endpoint a peer described in `message` ("ip", "port",
    /// "subnetmask", "gateway", "dhcp"). Returns the new handle, or null when the message
    /// lacks "ip" or "port" or the connection cannot be opened.
    virtual ConnectionHandle MakeConnection(const boost::uuids::uuid& uuid, const Message* message) = 0;
    /// kNoConnection, opening nothing, when this side already has a connection to the
    /// peer; otherwise MakeConnection.
    virtual ConnectionHandle MakeNewConnection(const boost::uuids::uuid& uuid, const Message* message) = 0;
    /// Opens a TCP connection to `ip` and `port` (a port of 0 or without digits means
    /// 4197) and records it for the peer. `ip` and `port` must be given; the mask and the
    /// gateway may be null. Returns the new handle, or null when the transport opens none
    /// or the handle is in use, and then records nothing.
    virtual ConnectionHandle MakeConnection(const boost::uuids::uuid& uuid, bool dhcp, const char* ip,
                                            const char* port, const char* subnetMask, const char* gateway) = 0;
    /// The same; the new record keeps `pendingAction`.
    virtual ConnectionHandle MakeConnection(const boost::uuids::uuid& uuid, bool dhcp, const char* ip,
                                            const char* port, const char* subnetMask, const char* gateway,
                                            int pendingAction) = 0;
    /// kNoConnection, opening nothing, when this side already has a connection to the
    /// peer; otherwise MakeConnection.
    virtual ConnectionHandle MakeNewConnection(const boost::uuids::uuid& uuid, bool dhcp, const char* ip,
                                               const char* port, const char* subnetMask, const char* gateway) = 0;

protected:
    ~IGUIDConnection() = default;
};

}  // namespace Tarvinox
