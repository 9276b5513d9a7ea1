/*
 * Remembers which connection each route key was learnt from, within a limit per connection and one
 * for the whole table. _routes answers lookups, _ages lists the same routes oldest first, and
 * _perConnection counts them. Learn adds to all three and Forget removes from all three, which
 * keeps them in step.
 */
#include "ForwardTable.h"

#include <algorithm>
#include <iterator>

#include "TarvinoxLog.h"

namespace Tarvinox {

ForwardTable::ForwardTable(std::size_t maxPerConnection, std::size_t maxRoutes)
    : _maxPerConnection(std::max<std::size_t>(1, maxPerConnection)),
      _maxRoutes(std::max<std::size_t>(1, maxRoutes)),
      _dropLogged(false) {}

std::string ForwardTable::MakeKey(const std::string& path, const std::string& name) {
    std::string key = path;
    // Paths "a" and "a&" with name "b" both give "a&b".
    if (key.empty() || key.back() != '&') key += '&';
    return key + name;
}

bool ForwardTable::Learn(const std::string& key, ConnectionHandle connection) {
    const auto found = _routes.find(key);
    // A known key keeps its connection and its age, so false means another connection holds it.
    if (found != _routes.end()) return found->second.connection == connection;
    // A peer can send any number of replies with new keys: the table stays bounded.
    if (_perConnection[connection] >= _maxPerConnection) {
        // This also frees a place in a full table, so a connection at its own limit pushes out
        // none but its own routes.
        DropOldest(connection);
    } else if (_routes.size() >= _maxRoutes) {
        DropOldest(nullptr);
    }
    const auto inserted = _routes.emplace(key, Route{connection, _ages.end()}).first;
    inserted->second.age = _ages.insert(_ages.end(), inserted);
    // With a limit of 1 the drop above has erased the count; operator[] restarts it at 0.
    ++_perConnection[connection];
    return true;
}

void ForwardTable::DropOldest(ConnectionHandle connection) {
    const auto oldest = std::find_if(_ages.begin(), _ages.end(), [connection](const Routes::iterator& route) {
        return connection == nullptr || route->second.connection == connection;
    });
    if (oldest == _ages.end()) return;
    if (!_dropLogged) {
        TarvinoxLog::WriteAtLevelWithArg(&g_Log, TarvinoxLog::kWarning,
                                         "Forward table full, the oldest routes make room",
                                         TarvinoxLog::PeerText((*oldest)->first));
        _dropLogged = true;
    }
    Forget(*oldest);
}

// Takes the iterator by value, because DropOldest passes the one stored in the _ages entry erased
// here.
void ForwardTable::Forget(Routes::iterator route) {
    const auto held = _perConnection.find(route->second.connection);
    if (held != _perConnection.end() && --held->second == 0) _perConnection.erase(held);
    _ages.erase(route->second.age);
    _routes.erase(route);
}

ConnectionHandle ForwardTable::Find(const std::string& key) const {
    const auto found = _routes.find(key);
    return found == _routes.end() ? nullptr : found->second.connection;
}

void ForwardTable::Erase(const std::string& key) {
    const auto found = _routes.find(key);
    if (found != _routes.end()) Forget(found);
}

void ForwardTable::EraseConnection(ConnectionHandle connection) {
    for (auto it = _routes.begin(); it != _routes.end();) {
        // Taken first, as Forget invalidates it.
        const auto next = std::next(it);
        if (it->second.connection == connection) Forget(it);
        it = next;
    }
}

}  // namespace Tarvinox
