#pragma once

#include <cstddef>
#include <list>
#include <map>
#include <string>

#include "ConnectionHandle.h"

namespace Tarvinox {

/// Which connection leads to which forwarding path, learnt from discovery replies over
/// reliable connections. Keys are exact and case-sensitive. The table is bounded: beyond
/// its limits the oldest route (of that connection, or of all) makes room for the new one.
class ForwardTable {
public:
    /// Default limit of the routes learnt from one connection.
    static constexpr std::size_t kMaxRoutesPerConnection = 256;
    /// Default limit of all routes.
    static constexpr std::size_t kMaxRoutes = 4096;

    explicit ForwardTable(std::size_t maxPerConnection = kMaxRoutesPerConnection, std::size_t maxRoutes = kMaxRoutes);
    ForwardTable(const ForwardTable&) = delete;
    ForwardTable& operator=(const ForwardTable&) = delete;

    /// The key of a discovery reply: its path, a "&" unless the path already ends with
    /// one, and its name ("a&" or "a" with "b" both give "a&b").
    static std::string MakeKey(const std::string& path, const std::string& name);

    /// Records `connection` under `key` when the key is free or already names that
    /// connection; a route of another connection is never taken over. True when the
    /// entry now names `connection`. A new key beyond a limit drops the oldest route of
    /// the connection (or of the table); the first drop is logged.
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
    struct Route;
    typedef std::map<std::string, Route> Routes;
    /// One route with its place in the age order.
    struct Route {
        ConnectionHandle connection;
        std::list<Routes::iterator>::iterator age;
    };

    /// Drops the oldest route of `connection`, or of the whole table when it is null.
    void DropOldest(ConnectionHandle connection);
    void Forget(Routes::iterator route);

    std::size_t _maxPerConnection;
    std::size_t _maxRoutes;
    Routes _routes;
    std::list<Routes::iterator> _ages;                   ///< oldest first
    std::map<ConnectionHandle, std::size_t> _perConnection;  ///< routes held by each connection
    bool _dropLogged;                                    ///< a drop was logged already
};

}  // namespace Tarvinox
