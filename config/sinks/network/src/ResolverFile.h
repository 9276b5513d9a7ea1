#pragma once

// The resolver file (/etc/resolv.conf): its text written from a "systemDns" value, and
// the name servers and search domains read back from it as the C library's resolver takes
// them. Pure: no file is touched.
//
// A "systemDns" value is an object with "servers" (address texts), "search" (domain
// names) and "mode".

#include <cstddef>
#include <string>

#include <json/value.h>

class ResolverFile {
public:
    ResolverFile() = delete;

    /// The resolver reads this many name servers and search domains at most.
    static constexpr size_t MAX_SERVERS = 3;
    static constexpr size_t MAX_SEARCH = 6;

    /// Why the "servers" and "search" members of `systemDns` cannot go into the file (an
    /// entry that is not an IPv4 or IPv6 address, or not a domain name); the empty text
    /// when they can. A missing member counts as empty.
    static std::string problem(const Json::Value& systemDns);
    /// The file text: a "search" line when there are search domains (each followed by one
    /// blank), then one "nameserver" line per server.
    static std::string text(const Json::Value& systemDns);
    /// The name servers and the search list the resolver takes from `fileText`:
    /// out["servers"] (at most MAX_SERVERS, in file order, valid addresses only) and
    /// out["search"] (the last "search" or "domain" line, at most MAX_SEARCH domains).
    static void read(const std::string& fileText, Json::Value& out);
};
