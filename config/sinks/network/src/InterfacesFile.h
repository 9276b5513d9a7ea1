#pragma once

// The text of the interface file that ifup and ifdown read: the loopback stanza and one
// stanza per interface entry. Pure: it writes no file.
//
// An interface entry is an object with "interface" (the name), "mode" ("static" or
// "dhcp"), "enable", "onBoot", "revision" ("v6" selects inet6, anything else inet) and, for
// a static entry, "ip", "subnet" and "gateway".

#include <string>

#include <json/value.h>

class InterfacesFile {
public:
    InterfacesFile() = delete;

    static constexpr const char* MODE_STATIC = "static";
    static constexpr const char* MODE_DHCP = "dhcp";

    /// The stanza of the loopback interface, followed by two empty lines.
    static std::string loopback();
    /// Why the entry, whose "mode" is "static" or "dhcp", cannot go into the file: a name
    /// that is not an interface name, an address, netmask or gateway of the wrong form, a
    /// control character. The empty text when it can.
    static std::string problem(const Json::Value& entry);
    /// The stanza of an entry that has no problem: nothing for an entry whose "enable" is
    /// false (logged); for an enabled one the optional "auto" line, the "iface" line and,
    /// for a static entry, its address, netmask and (when it has one) gateway lines, then an
    /// empty line.
    static std::string stanza(const Json::Value& entry);
};
