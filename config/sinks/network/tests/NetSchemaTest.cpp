// The network sink's schema as installed: what a change of the "network" domain may carry.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SchemaCheck.h"

namespace {

// One row of a test's table: a complete JSON document and whether the schema should accept it.
struct Case {
    std::string data;
    bool valid;
};

// Puts the entry, given as JSON text, into a list of one, so a row's outcome depends on that entry
// alone.
std::string networks(const std::string& entry) {
    return R"({"networks": [)" + entry + "]}";
}

// The arguments are pasted into the JSON text without escaping. A row that writes "\\n" in C++
// therefore hands the parser the escape \n, and the schema sees a real line break in the value.
std::string staticEntry(const std::string& ip, const std::string& subnet,
                        const std::string& gateway, const std::string& name = "eth0") {
    return R"({"interface": ")" + name +
           R"(", "mode": "static", "enable": true, "onBoot": true, "revision": "v4", "ip": ")" +
           ip + R"(", "subnet": ")" + subnet + R"(", "gateway": ")" + gateway + R"("})";
}

// For IPv6 the "subnet" member carries the prefix length, as a text and not as a number.
std::string staticV6Entry(const std::string& ip, const std::string& prefix,
                          const std::string& gateway) {
    return R"({"interface": "eth0", "mode": "static", "enable": true, "onBoot": false, "revision": "v6", "ip": ")" +
           ip + R"(", "subnet": ")" + prefix + R"(", "gateway": ")" + gateway + R"("})";
}

// Both arguments are the inside of a JSON list, quotes and commas included, so an empty argument
// gives an empty list.
std::string dns(const std::string& servers, const std::string& search) {
    return R"({"systemDns": {"servers": [)" + servers + R"(], "search": [)" + search +
           R"(], "mode": "static"}})";
}

// The checks are expectations, not assertions, so one failing row does not hide those after it.
// The trace adds the row's document to the failure message, followed by the keyword and the place
// the schema check reported.
void check(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.data);
        const SchemaCheckResult result = SchemaCheck::check(NET_SCHEMA, c.data.c_str());
        EXPECT_EQ(result.outcome, c.valid ? SchemaCheckResult::Outcome::Valid
                                          : SchemaCheckResult::Outcome::Invalid)
            << result.keyword << " " << result.documentLocation;
    }
}

// The length limit is tested on both sides: 63 characters pass and 64 do not. In the raw string \n
// is a JSON escape, so that row carries a real line break. Null is refused here, although the
// sink's own hostname() would treat it as an empty name.
TEST(NetSchema, HostNamesAreOneLabelOrEmpty) {
    check({
        {R"({"hostname": ""})", true},
        {R"({"hostname": "camera-1"})", true},
        {R"({"hostname": "A"})", true},
        {R"({"hostname": ")" + std::string(63, 'a') + R"("})", true},
        {R"({"hostname": ")" + std::string(64, 'a') + R"("})", false},
        {R"({"hostname": "-camera"})", false},
        {R"({"hostname": "camera-"})", false},
        {R"({"hostname": "cam_era"})", false},
        {R"({"hostname": "cam era"})", false},
        {R"({"hostname": "cam.example"})", false},
        {R"({"hostname": "cam\nera"})", false},
        {R"({"hostname": 5})", false},
        {R"({"hostname": null})", false},
    });
}

TEST(NetSchema, StaticInterfacesNeedIpv4AddressesAndAContiguousMask) {
    check({
        {networks(staticEntry("10.99.0.1", "255.255.255.0", "10.99.0.254")), true},
        {networks(staticEntry("192.168.1.10", "255.255.0.0", "")), true},
        {networks(staticEntry("1.2.3.4", "255.255.255.255", "1.2.3.4")), true},
        {networks(staticEntry("10.0.0.1", "255.255.255.128", "10.0.0.2")), true},
        {networks(staticEntry("10.0.0.1", "128.0.0.0", "10.0.0.2")), true},
        {networks(staticEntry("10.0.0.1", "255.0.255.0", "10.0.0.2")), false},
        {networks(staticEntry("10.0.0.1", "255.255.255.1", "10.0.0.2")), false},
        {networks(staticEntry("10.0.0.1", "255.255.256.0", "10.0.0.2")), false},
        {networks(staticEntry("10.0.0.1", "24", "10.0.0.2")), false},
        {networks(staticEntry("10.0.0.256", "255.255.255.0", "10.0.0.2")), false},
        {networks(staticEntry("10.0.0", "255.255.255.0", "10.0.0.2")), false},
        {networks(staticEntry("010.0.0.1", "255.255.255.0", "10.0.0.2")), false},
        {networks(staticEntry("", "255.255.255.0", "10.0.0.2")), false},
        {networks(staticEntry("10.0.0.1\\n\\tup reboot", "255.255.255.0", "10.0.0.2")), false},
        {networks(staticEntry("10.0.0.1", "255.255.255.0", "bad")), false},
        {networks(staticEntry("10.0.0.1", "255.255.255.0", "10.0.0.2 ")), false},
        {networks(staticEntry("10.0.0.1", "255.255.255.0", "10.0.0.2", "eth0\\nauto evil")), false},
        {networks(staticEntry("10.0.0.1", "255.255.255.0", "10.0.0.2", "eth0 lo")), false},
        {networks(staticEntry("10.0.0.1", "255.255.255.0", "10.0.0.2", "averyveryverylongname")), false},
        {networks(staticEntry("10.0.0.1", "255.255.255.0", "10.0.0.2", "eth0.100")), true},
        {networks(staticEntry("fe80::1", "255.255.255.0", "")), false},
        {networks(R"({"interface": "eth0", "mode": "static", "enable": true, "onBoot": true})"), false},
    });
}

// The prefix ends at 128 and takes no leading zero, so "129" and "064" both fail, as does a mask
// in address form. The families may not be mixed: an IPv4 address or gateway is refused once the
// revision is "v6".
TEST(NetSchema, Ipv6InterfacesTakeAPrefixLength) {
    check({
        {networks(staticV6Entry("2001:db8::10", "64", "2001:db8::1")), true},
        {networks(staticV6Entry("fe80::1", "128", "")), true},
        {networks(staticV6Entry("2001:0db8:0000:0000:0000:0000:0000:0001", "48", "::1")), true},
        {networks(staticV6Entry("2001:db8::10", "129", "")), false},
        {networks(staticV6Entry("2001:db8::10", "064", "")), false},
        {networks(staticV6Entry("2001:db8::10", "ffff:ffff::", "")), false},
        {networks(staticV6Entry("2001:db8:::10", "64", "")), false},
        {networks(staticV6Entry("2001:db8::g", "64", "")), false},
        {networks(staticV6Entry("10.0.0.1", "64", "")), false},
        {networks(staticV6Entry("2001:db8::10", "64", "10.0.0.1")), false},
    });
}

// A query fills the live address, netmask and gateway into a DHCP entry, so the schema has to
// accept them when such an entry is sent back. They are still checked: empty or well formed, but
// not "x". The list itself must hold at least one entry, which is also what the sink's
// interfaces() demands.
TEST(NetSchema, DhcpInterfacesMayCarryLiveValuesOrNone) {
    check({
        {networks(R"({"interface": "eth0", "mode": "dhcp", "enable": true, "onBoot": true, "revision": "v4"})"), true},
        {networks(R"({"interface": "eth0", "mode": "dhcp", "enable": true, "onBoot": true, "revision": "v4", "ip": "", "subnet": "", "gateway": ""})"), true},
        {networks(R"({"interface": "eth0", "mode": "dhcp", "enable": true, "onBoot": true, "revision": "v4", "ip": "10.0.0.5", "subnet": "255.255.255.0", "gateway": "10.0.0.1"})"), true},
        {networks(R"({"interface": "eth0", "mode": "dhcp", "enable": true, "onBoot": true, "ip": "x"})"), false},
        {networks(R"({"interface": "eth0", "mode": "dhcp", "enable": "yes", "onBoot": true})"), false},
        {networks(R"({"interface": "eth0", "mode": "dhcp", "onBoot": true})"), false},
        {networks(R"({"interface": "eth0", "mode": "ppp", "enable": true, "onBoot": true})"), false},
        {networks(R"({"interface": "eth0", "mode": "dhcp", "enable": true, "onBoot": true, "revision": "v5"})"), false},
        {networks(R"({"interface": "eth0", "mode": "dhcp", "enable": true, "onBoot": true, "extra": 1})"), false},
        {R"({"networks": []})", false},
        {R"({"networks": {}})", false},
    });
}

// Four servers and seven search domains are one more than ResolverFile reads back, with its limits
// of 3 and 6. The empty mode must pass because the sink stores it when no interface is enabled.
// The server with \n in it would otherwise bring a second "nameserver" line into the resolver
// file. A domain may end in a dot but may not have an empty label in the middle.
TEST(NetSchema, DnsServersAreAddressesAndSearchEntriesDomains) {
    check({
        {dns(R"("10.0.0.1", "10.0.0.2", "2001:db8::53")", R"("a.example", "b.example.")"), true},
        {dns("", ""), true},
        {R"({"systemDns": {"servers": [], "search": [], "mode": ""}})", true},
        {R"({"systemDns": {"servers": [], "search": [], "mode": "dhcp"}})", true},
        {R"({"systemDns": {"servers": [], "search": [], "mode": "other"}})", false},
        {dns(R"("10.0.0.1", "10.0.0.2", "10.0.0.3", "10.0.0.4")", ""), false},
        {dns(R"("10.0.0.1\nnameserver 6.6.6.6")", ""), false},
        {dns(R"("dns.example")", ""), false},
        {dns("", R"("ex ample")"), false},
        {dns("", R"("a..example")"), false},
        {dns("", R"("-a.example")"), false},
        {dns("", R"("a", "b", "c", "d", "e", "f", "g")"), false},
        {R"({"systemDns": {"servers": [], "extra": []}})", false},
    });
}

// A full document with an empty host name and blank DHCP values passes. So does an empty object,
// since a change may leave out any of the three members. An unknown member or a list at the top
// level is refused.
TEST(NetSchema, TheFactoryShapeAndNothingElse) {
    check({
        {R"({"hostname": "", "networks": [{"interface": "eth0", "mode": "dhcp", "enable": true, "onBoot": true, "revision": "v4", "ip": "", "subnet": "", "gateway": ""}], "systemDns": {"servers": [], "search": [], "mode": "dhcp"}})", true},
        {R"({})", true},
        {R"({"other": 1})", false},
        {R"([])", false},
    });
}

}  // namespace
