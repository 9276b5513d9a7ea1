#pragma once

// The kernel's IPv4 routing table as /proc/net/route shows it: a header line, then one line
// per route with the columns Iface, Destination, Gateway, Flags, RefCnt, Use, Metric, Mask,
// MTU, Window and IRTT, addresses in hexadecimal as the address bytes lie in memory.

#include <string>

class RouteTable {
public:
    RouteTable() = delete;

    /// The dotted gateway address of the first default route (destination 0) of the
    /// interface `name` in `tableText`; the empty text when it has none.
    static std::string defaultGateway(const std::string& tableText, const std::string& name);
};
