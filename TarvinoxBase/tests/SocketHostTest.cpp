/*
 * Checks how SocketHost turns the name in its fixed buffer into addresses. A test writes the name,
 * runs one of two look-ups, and reads the results from the object's fields: GetHostByName is
 * checked for an IPv4 number, GetHostByNamev6 also for a socket address and scope.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <netinet/in.h>
#include <unistd.h>

#include "SocketHost.h"
#include "TarvinoxStatus.h"

// Only numeric hosts and "localhost" are resolved here: nothing asks a name server.

namespace {

using Tarvinox::SocketHost;

void Name(SocketHost& host, const char* name) {
    // strncpy adds no terminator when the name reaches the limit, so the buffer is zeroed first.
    std::memset(host._hostName, 0, sizeof host._hostName);
    std::strncpy(host._hostName, name, SocketHost::kMaxHostName);
}

TEST(SocketHost, StartsEmpty) {
    SocketHost host;
    EXPECT_EQ(host._ipv4Address, 0u);
    EXPECT_EQ(host._port, 0);
    EXPECT_STREQ(host._hostName, "");
    EXPECT_EQ(host._scopeId, 0u);
    EXPECT_TRUE(host._addresses.empty());
    EXPECT_EQ(host._log, &g_Log);
}

TEST(SocketHost, StartReadsTheLocalNameAndStopDoesNothing) {
    SocketHost host;
    ASSERT_EQ(host.Start(), kTarvinoxSuccess);
    // The last byte is held back from gethostname and stays zero, so even a cut name is
    // terminated.
    char expected[256] = {};
    ASSERT_EQ(gethostname(expected, sizeof expected - 1), 0);
    EXPECT_STREQ(host._hostName, expected);
    EXPECT_EQ(host._lastError, 0);
    EXPECT_EQ(host.Stop(), kTarvinoxSuccess);
    EXPECT_STREQ(host._hostName, expected);
}

TEST(SocketHost, IPv4LookUp) {
    struct Case {
        const char* name;
        unsigned int address;
    };
    // In the short form 127.1 the last part fills the three remaining bytes, giving 127.0.0.1. The
    // all-ones address must count as a success, not as an error value.
    const Case cases[] = {
        {"127.0.0.1", 0x7f000001u},
        {"10.20.30.40", 0x0a141e28u},
        {"localhost", 0x7f000001u},
        {"0.0.0.0", 0},
        {"255.255.255.255", 0xffffffffu},
        {"127.1", 0x7f000001u},
    };
    for (const Case& c : cases) {
        SocketHost host;
        host._ipv4Address = 1;
        Name(host, c.name);
        EXPECT_EQ(host.GetHostByName(), kTarvinoxSuccess) << c.name;
        EXPECT_EQ(host._ipv4Address, c.address) << c.name;
    }
}

TEST(SocketHost, AnyFamilyLookUpKeepsOnlyThisLookUpsResults) {
    SocketHost host;
    Name(host, "127.0.0.1");
    ASSERT_EQ(host.GetHostByNamev6(), kTarvinoxSuccess);
    EXPECT_EQ(host._socketAddress.ss_family, AF_INET);
    EXPECT_EQ(host._ipv4Address, 0x7f000001u);
    // The socket address is in network order, unlike _ipv4Address, hence ntohl.
    const auto* in4 = reinterpret_cast<const sockaddr_in*>(&host._socketAddress);
    EXPECT_EQ(ntohl(in4->sin_addr.s_addr), 0x7f000001u);

    // The object is reused on purpose, to show that nothing is left from the IPv4 look-up.
    Name(host, "fe80::1%lo");
    ASSERT_EQ(host.GetHostByNamev6(), kTarvinoxSuccess);
    EXPECT_EQ(host._socketAddress.ss_family, AF_INET6);
    EXPECT_EQ(host._scopeId, 1u);
    EXPECT_EQ(host._ipv4Address, 0u) << "the earlier IPv4 address does not survive";
    const auto* in6 = reinterpret_cast<const sockaddr_in6*>(&host._socketAddress);
    EXPECT_EQ(in6->sin6_addr.s6_addr[0], 0xfe);
    EXPECT_EQ(in6->sin6_scope_id, 1u);

    // localhost may resolve to either family, so only success is checked.
    Name(host, "localhost");
    EXPECT_EQ(host.GetHostByNamev6(), kTarvinoxSuccess);
}

TEST(SocketHost, ResetClearsNameAndResults) {
    SocketHost host;
    Name(host, "127.0.0.1");
    host._port = 80;
    ASSERT_EQ(host.GetHostByNamev6(), kTarvinoxSuccess);
    host.Reset();
    EXPECT_STREQ(host._hostName, "");
    EXPECT_EQ(host._ipv4Address, 0u);
    EXPECT_EQ(host._port, 0);
    EXPECT_EQ(host._socketAddress.ss_family, 0);
}

}  // namespace
