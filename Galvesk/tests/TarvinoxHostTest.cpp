/*
 * Checks the enumeration of network interfaces and the host name against what the running Linux
 * system itself says. Expected addresses come from the `ip` command, and MAC addresses and the
 * host name from /sys and /proc. The suite's setup must finish first, because it waits for IPv6
 * link-local addresses and writes the name servers that the tests expect. The enumeration calls
 * back once per address, not once per interface, so an interface with several addresses is seen
 * several times.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "TarvinoxHost.h"
#include "TransportTestSupport.h"

namespace {

using testing::ElementsAreArray;
using Tarvinox::NetworkInterface;

/// What one callback saw.
struct Report {
    std::string name;
    std::string ipv4;
    std::string ipv6;  ///< without scope ids, as `ip` prints them
    bool operator==(const Report& other) const {
        return name == other.name && ipv4 == other.ipv4 && ipv6 == other.ipv6;
    }
};

// Lets a failed comparison print readable reports.
std::ostream& operator<<(std::ostream& out, const Report& report) {
    return out << report.name << " [" << report.ipv4 << "] [" << report.ipv6 << "]";
}

std::string WithoutScopes(std::string text) {
    // Each pass cuts from a "%" up to the next comma, or to the end. In "fe80::1%eth0, fd00::1"
    // the "%" is at 7 and the comma at 12, so five characters go, leaving "fe80::1, fd00::1".
    for (std::size_t percent; (percent = text.find('%')) != std::string::npos;) {
        const std::size_t end = text.find(',', percent);
        text.erase(percent, end == std::string::npos ? std::string::npos : end - percent);
    }
    return text;
}

Report Record(const NetworkInterface& interface) {
    return {interface.Name(), interface.IPv4(), WithoutScopes(interface.IPv6())};
}

/// The reports expected from the sandbox's own addresses as `ip -o addr` lists them:
/// names in ascending order, one report per address, each with the addresses so far.
std::vector<Report> ExpectedReports() {
    std::string output;
    // The ASSERT macros need a void function, so this records the failure and goes on with
    // whatever was printed.
    if (transporttest::RunCommand("ip -o addr", &output) != 0) ADD_FAILURE() << output;
    // The map sorts the names, while each vector keeps its interface's addresses in the order `ip`
    // printed them, on which the accumulated lists depend.
    std::map<std::string, std::vector<std::pair<std::string, std::string>>> addresses;  // name: family, address
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string index, name, family, address;
        if (!(words >> index >> name >> family >> address)) continue;
        addresses[name.substr(0, name.find('@'))].emplace_back(family, address.substr(0, address.find('/')));
    }
    std::vector<Report> reports;
    for (const auto& [name, entries] : addresses) {
        Report report{name, "", ""};
        for (const auto& [family, address] : entries) {
            std::string& list = family == "inet" ? report.ipv4 : report.ipv6;
            list += (list.empty() ? "" : ", ") + address;
            reports.push_back(report);
        }
    }
    return reports;
}

std::string ReadFirstLine(const std::string& path) {
    std::ifstream file(path);
    std::string line;
    std::getline(file, line);
    return line;
}

class TarvinoxHostTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        // An address that appeared between the enumeration and the `ip` run would make the two
        // lists differ.
        ASSERT_TRUE(transporttest::WaitForIpv6LinkLocal());
        // The sandbox's /etc is its own: give the resolver two name servers of its own.
        std::filesystem::remove("/etc/resolv.conf");
        // As the old name is removed first, this makes a new file instead of writing through a
        // possible link. The temporary stream closes at the end of the statement, so the text is
        // written before any test runs.
        std::ofstream("/etc/resolv.conf") << "nameserver 10.99.0.53\nnameserver fd00::53\n";
    }

    static std::vector<NetworkInterface> Enumerate() {
        std::vector<NetworkInterface> seen;
        Tarvinox::EnumerateInterface([&seen](NetworkInterface& interface) {
            // Keeps a copy for use after the callback returns; true asks for the next report.
            seen.push_back(interface);
            return true;
        });
        return seen;
    }
};

TEST_F(TarvinoxHostTest, ReportsEachAddressOfEachInterfaceInNameOrder) {
    std::vector<Report> reports;
    for (const NetworkInterface& interface : Enumerate()) reports.push_back(Record(interface));
    const std::vector<Report> expected = ExpectedReports();
    EXPECT_THAT(reports, ElementsAreArray(expected));
    // Stops here when nothing was reported, since front() and back() need an element.
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.front().name, "eth0");
    EXPECT_EQ(reports.back().name, "lo");
    EXPECT_EQ(std::count_if(reports.begin(), reports.end(), [](const Report& r) { return r.name == "eth1"; }), 1)
        << "eth1 has only its link-local address";
    // The last report of lo has gathered both its addresses, so IPv4 and IPv6 can be checked on
    // the same one.
    EXPECT_EQ(reports.back().ipv4, "127.0.0.1");
    EXPECT_EQ(reports.back().ipv6, "::1");
}

TEST_F(TarvinoxHostTest, ReportsTheMacAndTheResolversServers) {
    for (const NetworkInterface& interface : Enumerate()) {
        // The kernel's form, "00:1a:...", as upper-case fields joined by "-"; lo's is all zero.
        std::string mac = ReadFirstLine("/sys/class/net/" + interface.Name() + "/address");
        std::replace(mac.begin(), mac.end(), ':', '-');
        // Takes unsigned char because toupper is undefined for negative values other than EOF.
        std::transform(mac.begin(), mac.end(), mac.begin(), [](unsigned char c) { return std::toupper(c); });
        if (interface.Name() == "lo") {
            EXPECT_EQ(mac, "00-00-00-00-00-00");
        }
        EXPECT_EQ(interface.MAC_as_str(), mac) << interface.Name();
        EXPECT_EQ(Tarvinox::join_vector(interface.Dns(), ", "), "10.99.0.53, fd00::53") << interface.Name();
        EXPECT_FALSE(interface.IsDHCP());
    }
}

TEST_F(TarvinoxHostTest, IPv6LinkLocalAddressesKeepTheirScope) {
    // Counts the matches so that the test cannot pass merely because eth1 was missing.
    int checked = 0;
    for (const NetworkInterface& interface : Enumerate()) {
        if (interface.Name() != "eth1") continue;
        ++checked;
        EXPECT_EQ(interface.IPv6().rfind("fe80:", 0), 0u) << interface.IPv6();
        // The comparison with `ip` strips scopes from the reported addresses, so a lost scope
        // would go unnoticed there.
        EXPECT_NE(interface.IPv6().find('%'), std::string::npos) << interface.IPv6();
    }
    EXPECT_EQ(checked, 1) << "eth1 is reported once";
}

TEST_F(TarvinoxHostTest, ACallbackReturningFalseEndsTheEnumeration) {
    int calls = 0;
    std::string name;
    Tarvinox::TarvinoxHost host;
    host.EnumerateInterface([&](NetworkInterface& interface) {
        ++calls;
        name = interface.Name();
        return false;
    });
    // One call shows that false stopped the enumeration, as at least eth0 and lo are there to
    // report.
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(name, "eth0");
}

TEST_F(TarvinoxHostTest, HostNameIsTheKernels) {
    EXPECT_EQ(Tarvinox::TarvinoxHost().Name(), ReadFirstLine("/proc/sys/kernel/hostname"));
}

}  // namespace
