#pragma once

#include <map>
#include <string>

#include "ConnectionHandle.h"

namespace Tarvinox {

/// Which connection leads to which forwarding path, learnt from discovery replies over
/// reliable connections. Keys are exact and case-sensitive.
class ForwardTable {
public:
    /// The key of a discovery reply: its path, a "&" unless the path already ends with
    /// one, and its name ("a&" or "a" with "b" both give "a&b").
    static std::string MakeKey(const std::string& path, const std::string& name);

    /// Records `connection` under `key` when the key is free or already names that
    /// connection; a route of another connection is never taken over. True when the
    /// entry now names `connection`.
    bool Learn(const std::string& key, ConnectionHandle connection);
    /// The connection recorded under `key`, or null.
    ConnectionHandle Find(const std::string& key) const;
    /// Forgets one key; an unknown key changes nothing.
    void Erase(const std::string& key);
    /// Forgets every key that names `connection`, and no other.
    void EraseConnection(ConnectionHandle connection);
    /// The number of keys.
    std::size_t Size() const { return _routes.size(); }

private:
    std::map<std::string, ConnectionHandle> _routes;
};

}  // namespace Tarvinox
