/*
 * Keeps the connection contexts of one user id, keyed by connection handle. It holds bare pointers
 * and deletes none, so a context must be removed here before it is destroyed.
 */
#include "UserContext.h"

#include <boost/uuid/nil_generator.hpp>

namespace Tarvinox {

UserContext::UserContext() : _uuid(boost::uuids::nil_uuid()) {}

UserContext::UserContext(const boost::uuids::uuid& id) : _uuid(id) {}

// Refuses null and a context whose Uuid differs from this user's. A second context with the same
// handle replaces the first.
bool UserContext::AddConnectionContext(ConnectionContext* context) {
    if (context == nullptr || context->Uuid != _uuid) return false;
    _contexts[context->Connection.connection] = context;
    return true;
}

void UserContext::RemoveConnectionContext(ConnectionHandle handle) {
    _contexts.erase(handle);
}

ConnectionContext* UserContext::GetConnectionContext(ConnectionHandle handle) const {
    const auto found = _contexts.find(handle);
    return found == _contexts.end() ? nullptr : found->second;
}

std::vector<ConnectionContext*> UserContext::GetConnectionContext() const {
    std::vector<ConnectionContext*> contexts;
    contexts.reserve(_contexts.size());
    for (const auto& entry : _contexts) contexts.push_back(entry.second);
    return contexts;
}

}  // namespace Tarvinox
