#pragma once

#include <boost/uuid/uuid.hpp>

#include <map>
#include <vector>

#include "ConnectionContext.h"
#include "ConnectionHandle.h"

namespace Tarvinox {

/// The connections of one peer, known by its id: the runtime's contexts of that peer by
/// connection handle. Owns none of them; the runtime removes a context here before it
/// destroys it.
class UserContext {
public:
    /// No connections, nil id; only for assigning a UserContext(id) over it.
    UserContext();
    /// No connections yet for the peer `id`.
    explicit UserContext(const boost::uuids::uuid& id);

    boost::uuids::uuid GetUUID() const { return _uuid; }
    /// Stores the context under its own connection handle, replacing one stored there.
    /// A null context, or one of another peer, is not stored: false.
    bool AddConnectionContext(ConnectionContext* context);
    /// Forgets the handle's context; an unknown handle changes nothing.
    void RemoveConnectionContext(ConnectionHandle handle);
    /// The handle's context, or null.
    ConnectionContext* GetConnectionContext(ConnectionHandle handle) const;
    /// Every stored context, in ascending order of handle.
    std::vector<ConnectionContext*> GetConnectionContext() const;
    bool IsEmpty() const { return _contexts.empty(); }

private:
    boost::uuids::uuid _uuid;
    std::map<ConnectionHandle, ConnectionContext*> _contexts;  ///< not owned
};

}  // namespace Tarvinox
