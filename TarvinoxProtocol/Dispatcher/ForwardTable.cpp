#include "ForwardTable.h"

#include <iterator>

namespace Tarvinox {

std::string ForwardTable::MakeKey(const std::string& path, const std::string& name) {
    std::string key = path;
    if (key.empty() || key.back() != '&') key += '&';
    return key + name;
}

bool ForwardTable::Learn(const std::string& key, ConnectionHandle connection) {
    const auto inserted = _routes.emplace(key, connection);
    return inserted.second || inserted.first->second == connection;
}

ConnectionHandle ForwardTable::Find(const std::string& key) const {
    const auto found = _routes.find(key);
    return found == _routes.end() ? nullptr : found->second;
}

void ForwardTable::Erase(const std::string& key) {
    _routes.erase(key);
}

void ForwardTable::EraseConnection(ConnectionHandle connection) {
    for (auto it = _routes.begin(); it != _routes.end();) {
        it = it->second == connection ? _routes.erase(it) : std::next(it);
    }
}

}  // namespace Tarvinox
