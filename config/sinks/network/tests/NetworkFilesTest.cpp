// The texts of the interface file and the resolver file, and what is read back from the
// resolver file and the routing table.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <json/json.h>

#include "InterfacesFile.h"
#include "ParseJson.h"
#include "ResolverFile.h"
#include "RouteTable.h"

namespace {

using zqtest::parseJson;

TEST(InterfacesFile, StanzasOfEachKind) {
    struct Case {
        const char* entry;
        const char* stanza;
    };
    const std::vector<Case> cases = {
        {R"({"interface": "eth0", "mode": "static", "enable": true, "onBoot": true, "revision": "v4",
             "ip": "10.0.0.5", "subnet": "255.255.255.0", "gateway": "10.0.0.1"})",
         "auto eth0\niface eth0 inet static\n\taddress 10.0.0.5\n\tnetmask 255.255.255.0\n"
         "\tgateway 10.0.0.1\n\n"},
        {R"({"interface": "eth1", "mode": "static", "enable": true, "onBoot": false,
             "ip": "10.0.0.5", "subnet": "255.255.255.0"})",
         "iface eth1 inet static\n\taddress 10.0.0.5\n\tnetmask 255.255.255.0\n\n"},
        {R"({"interface": "eth0", "mode": "static", "enable": true, "onBoot": true, "revision": "v6",
             "ip": "2001:db8::5", "subnet": "64", "gateway": "2001:db8::1"})",
         "auto eth0\niface eth0 inet6 static\n\taddress 2001:db8::5\n\tnetmask 64\n"
         "\tgateway 2001:db8::1\n\n"},
        {R"({"interface": "eth0", "mode": "dhcp", "enable": true, "onBoot": true, "revision": "v4",
             "ip": "10.0.0.9"})",
         "auto eth0\niface eth0 inet dhcp\n\n"},
        {R"({"interface": "eth1", "mode": "dhcp", "enable": true, "onBoot": false, "revision": "v6"})",
         "iface eth1 inet6 dhcp\n\n"},
        {R"({"interface": "eth1", "mode": "dhcp", "enable": false, "onBoot": true})", ""},
        {R"({"interface": "eth1", "mode": "static", "enable": false, "onBoot": true,
             "ip": "10.0.0.5", "subnet": "255.255.255.0"})",
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        const Json::Value entry = parseJson(c.entry);
        // An empty text means the entry is accepted; otherwise the text is the reason for the
        // refusal.
        EXPECT_EQ(InterfacesFile::problem(entry), "");
        // A disabled entry is valid but gives an empty stanza, so a caller can append the result
        // without testing "enable" first.
        EXPECT_EQ(InterfacesFile::stanza(entry), c.stanza);
    }
    // The loopback text ends in two blank lines where the other stanzas end in one; the whole file
    // is compared byte for byte in the sink's tests.
    EXPECT_EQ(InterfacesFile::loopback(), "auto lo\niface lo inet loopback\n\n\n");
}

TEST(InterfacesFile, ValuesThatCannotGoIntoTheFile) {
    const std::vector<std::string> refused = {
        R"({"interface": "eth0\nauto x", "mode": "dhcp"})",
        R"({"interface": "", "mode": "dhcp"})",
        R"({"interface": "-eth0", "mode": "dhcp"})",
        R"({"interface": "eth0 lo", "mode": "dhcp"})",
        R"({"interface": "averyveryverylongname", "mode": "dhcp"})",
        R"({"interface": 5, "mode": "dhcp"})",
        R"({"interface": "eth0", "mode": "ppp"})",
        R"({"interface": "eth0", "mode": "static", "ip": "10.0.0.5\n\tup reboot", "subnet": "255.255.255.0"})",
        R"({"interface": "eth0", "mode": "static", "ip": "10.0.0.5\u0000x", "subnet": "255.255.255.0"})",
        R"({"interface": "eth0", "mode": "static", "ip": "10.0.0.5", "subnet": "255.0.255.0"})",
        R"({"interface": "eth0", "mode": "static", "ip": "10.0.0.5", "subnet": "255.255.255.0\n"})",
        R"({"interface": "eth0", "mode": "static", "ip": "10.0.0.5", "subnet": "255.255.255.0", "gateway": "x"})",
        R"({"interface": "eth0", "mode": "static", "ip": "", "subnet": "255.255.255.0"})",
        R"({"interface": "eth0", "mode": "static", "subnet": "255.255.255.0"})",
        R"({"interface": "eth0", "mode": "static", "revision": "v6", "ip": "2001:db8::5", "subnet": "129"})",
        R"({"interface": "eth0", "mode": "static", "revision": "v6", "ip": "10.0.0.5", "subnet": "64"})",
        R"({"interface": "eth0", "mode": "static", "revision": "v6", "ip": "2001:db8::5\u0000x", "subnet": "64"})",
        R"({"interface": "eth0", "mode": "static", "revision": "v6", "ip": "", "subnet": "64"})",
        R"({"interface": "eth0", "mode": "static", "revision": "v6", "ip": "2001:db8::5", "subnet": "64", "gateway": "10.0.0.1"})",
    };
    for (const std::string& text : refused) {
        SCOPED_TRACE(text);
        EXPECT_NE(InterfacesFile::problem(parseJson(text)), "");
    }
}

// The search line comes before the servers, which keep their order. Each domain is followed by a
// space, so the line ends in one, and "mode" never reaches the text.
TEST(ResolverFile, TextOfTheSettings) {
    EXPECT_EQ(ResolverFile::text(parseJson(
                  R"({"servers": ["10.0.0.1", "10.0.0.2"], "search": ["a.example"], "mode": "static"})")),
              "search a.example \nnameserver 10.0.0.1\nnameserver 10.0.0.2\n");
    // An empty search list leaves the whole line out instead of writing a bare "search".
    EXPECT_EQ(ResolverFile::text(parseJson(R"({"servers": ["10.0.0.1"], "search": []})")),
              "nameserver 10.0.0.1\n");
    EXPECT_EQ(ResolverFile::text(parseJson(R"({"search": ["a.example", "b.example"]})")),
              "search a.example b.example \n");
    // With neither key present the text is empty, which is not an error.
    EXPECT_EQ(ResolverFile::text(parseJson("{}")), "");
}

TEST(ResolverFile, SettingsThatCannotGoIntoTheFile) {
    // A domain may end in a dot, and IPv4 and IPv6 servers may be mixed.
    EXPECT_EQ(ResolverFile::problem(parseJson(R"({"servers": ["10.0.0.1", "2001:db8::53"], "search": ["a.example."]})")), "");
    EXPECT_EQ(ResolverFile::problem(parseJson(R"({"servers": ["::ffff:10.0.0.1", "::1"]})")), "");
    EXPECT_EQ(ResolverFile::problem(parseJson("{}")), "");
    // A server must be a bare address: a port, a zone such as %eth0, a host name or a number in
    // place of a text is refused. Both keys must hold arrays.
    for (const char* text : {
             R"({"servers": ["10.0.0.1\nnameserver 6.6.6.6"]})",
             R"({"servers": ["10.0.0.1\u0000"]})",
             R"({"servers": ["2001:db8::53\u0000x"]})",
             R"({"servers": ["10.0.0.1:53"]})",
             R"({"servers": ["10.0.0.256"]})",
             R"({"servers": ["fe80::1%eth0"]})",
             R"({"servers": [""]})",
             R"({"servers": ["dns.example"]})",
             R"({"servers": [1]})",
             R"({"servers": "10.0.0.1"})",
             R"({"search": ["a example"]})",
             R"({"search": ["a.example\n"]})",
             R"({"search": [""]})",
             R"({"search": {}})",
         }) {
        SCOPED_TRACE(text);
        EXPECT_NE(ResolverFile::problem(parseJson(text)), "");
    }
}

// Reading is lenient where problem() is strict: a line that does not fit is passed over and the
// rest of the file still counts.
TEST(ResolverFile, ReadsWhatTheResolverTakes) {
    struct Case {
        const char* file;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {"nameserver 10.0.0.1\nsearch a.example b.example\n",
         R"({"servers": ["10.0.0.1"], "search": ["a.example", "b.example"]})"},
        {"", R"({"servers": [], "search": []})"},
        {"# comment\n; other\nnameserver 10.0.0.1\nnameserver\tfe80::1%eth0\nnameserver bad\n"
         "nameserver 10.0.0.3\nnameserver 10.0.0.4\n",
         R"({"servers": ["10.0.0.1", "fe80::1", "10.0.0.3"], "search": []})"},
        {"search a.example\ndomain b.example\n", R"({"servers": [], "search": ["b.example"]})"},
        {"domain b.example\nsearch a b c d e f g h\n",
         R"({"servers": [], "search": ["a", "b", "c", "d", "e", "f"]})"},
        {" nameserver 10.0.0.1\nnameservers 10.0.0.2\nsearchx y\n", R"({"servers": [], "search": []})"},
        {"nameserver 10.0.0.1 10.0.0.2\r\n", R"({"servers": ["10.0.0.1"], "search": []})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // Each case reads into a new object, so a list left by the case before cannot pass for a
        // result. Both lists are expected even from an empty file.
        Json::Value out(Json::objectValue);
        ResolverFile::read(c.file, out);
        EXPECT_EQ(out, parseJson(c.expected));
    }
}

TEST(RouteTable, TheDefaultGatewayOfAnInterface) {
    const std::string header =
        "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n";
    // Only rows with destination 00000000 are default routes, so eth0's first row is passed over.
    // The gateway's bytes are read from the right: FE00630A is 0A.63.00.FE, or 10.99.0.254. That
    // row comes before the other eth0 default route and also has the lower metric.
    const std::string table = header +
        "eth0\t0000630A\t00000000\t0001\t0\t0\t0\t00FFFFFF\t0\t0\t0\n"
        "eth1\t00000000\t0101A8C0\t0003\t0\t0\t100\t00000000\t0\t0\t0\n"
        "eth0\t00000000\tFE00630A\t0003\t0\t0\t0\t00000000\t0\t0\t0\n"
        "eth0\t00000000\t0100630A\t0003\t0\t0\t10\t00000000\t0\t0\t0\n";
    // The kernel prints the address bytes as they lie in memory: these lines are a
    // little-endian machine's, as the device's and the build machines' are.
    EXPECT_EQ(RouteTable::defaultGateway(table, "eth0"), "10.99.0.254");
    // 0101A8C0 read from the right is C0.A8.01.01, or 192.168.1.1.
    EXPECT_EQ(RouteTable::defaultGateway(table, "eth1"), "192.168.1.1");
    EXPECT_EQ(RouteTable::defaultGateway(table, "eth2"), "");
    EXPECT_EQ(RouteTable::defaultGateway(header, "eth0"), "");
    EXPECT_EQ(RouteTable::defaultGateway("", "eth0"), "");
    // The three rows fail in turn by a destination of seven digits, a gateway of six, and a G that
    // is no hex digit. Each is skipped, which leaves the empty answer that also stands for "no
    // default route".
    EXPECT_EQ(RouteTable::defaultGateway(header + "eth0 0000000 FE00630A\neth0 00000000 FE0063\n"
                                                  "eth0 00000000 FE00630G\n",
                                         "eth0"),
              "");
    // The header is never taken for a route.
    EXPECT_EQ(RouteTable::defaultGateway("eth0 00000000 0100630A\n", "eth0"), "");
}

}  // namespace
