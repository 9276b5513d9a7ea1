// Address texts and the resolver for literal addresses; names from /etc/hosts are resolved
// in the sandbox.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cstring>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

#include "ZqInet.h"

namespace {

// The tables are written in host order for readability, while the functions work in network order,
// so expected values pass through here.
uint32_t address(uint32_t hostOrder) {
    return htonl(hostOrder);
}

struct AddrCase {
    const char* text;
    uint32_t expected;  ///< host order
};

class InetAddrTest : public testing::TestWithParam<AddrCase> {};

TEST_P(InetAddrTest, ReadsStrictAndLooseDottedTexts) {
    EXPECT_EQ(zqInetAddr(GetParam().text), address(GetParam().expected)) << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(Texts, InetAddrTest,
                         testing::Values(AddrCase{"10.1.2.3", 0x0A010203},
                                         AddrCase{"10.1", 0x0A000001},
                                         AddrCase{"10.1.515", 0x0A010203},
                                         AddrCase{"0x0a.1.2.3", 0x0A010203},
                                         AddrCase{"012.1.2.3", 0x0A010203},
                                         AddrCase{"255.255.255.255", 0xFFFFFFFF},
                                         AddrCase{"1.2.3.256", 0}, AddrCase{"host", 0},
                                         AddrCase{"", 0}));

TEST(InetAddr, NullTextGivesZero) {
    EXPECT_EQ(zqInetAddr(nullptr), 0u);
}

TEST(InetNtoa, WritesTheDottedTextIntoTheBuffer) {
    char buffer[ZQ_INET_TEXT_SIZE];
    // The caller's buffer is returned, so the call can stand directly inside an expression.
    EXPECT_EQ(zqInetNtoa(address(0x0A010203), buffer), buffer);
    EXPECT_STREQ(buffer, "10.1.2.3");
    // The longest dotted text has 15 characters, so this also needs the buffer to have room for 16
    // bytes with the terminator.
    EXPECT_STREQ(zqInetNtoa(address(0xFFFFFFFF), buffer), "255.255.255.255");
    EXPECT_EQ(zqInetNtoa(address(0x0A010203), nullptr), nullptr);
}

// One text for one address family; the expected text is null where the conversion is meant to
// fail.
struct PtonCase {
    int family;
    std::string text;
    int result;
    const char* expected;  ///< the address read back as text, for successes
};

class InetPtonLooseTest : public testing::TestWithParam<PtonCase> {};

TEST_P(InetPtonLooseTest, ReadsTheFamilysTextsAndTheirFallbacks) {
    const PtonCase c = GetParam();
    // Sized for the 16 bytes of an IPv6 address, which is also enough for the 4 bytes of an IPv4
    // one.
    unsigned char destination[sizeof(struct in6_addr)] = {};
    EXPECT_EQ(zqInetPtonLoose(c.family, c.text.c_str(), destination), c.result) << c.text;
    // A failed conversion leaves no address to read back, and inet_ntop would refuse AF_UNIX
    // anyway.
    if (c.result != 1) return;
    char text[INET6_ADDRSTRLEN] = {};
    ASSERT_NE(inet_ntop(c.family, destination, text, sizeof text), nullptr);
    EXPECT_STREQ(text, c.expected);
}

// The IPv4 family accepts the loose forms, such as "0x7f.1" for 127.0.0.1. The IPv6 family accepts
// a full dotted IPv4 text and turns it into a mapped address, but not the shortened "10.1".
// Unknown families give 0, the same result as bad text, rather than the -1 of inet_pton.
INSTANTIATE_TEST_SUITE_P(
    Texts, InetPtonLooseTest,
    testing::Values(PtonCase{AF_INET, "10.1.2.3", 1, "10.1.2.3"},
                    PtonCase{AF_INET, "10.1", 1, "10.0.0.1"},
                    PtonCase{AF_INET, "0x7f.1", 1, "127.0.0.1"},
                    PtonCase{AF_INET, "10.1.2.3.4", 0, nullptr},
                    PtonCase{AF_INET6, "fe80::1", 1, "fe80::1"},
                    PtonCase{AF_INET6, "10.1.2.3", 1, "::ffff:10.1.2.3"},
                    PtonCase{AF_INET6, "10.1", 0, nullptr},
                    PtonCase{AF_INET6, std::string(41, '1'), 0, nullptr},
                    PtonCase{AF_UNIX, "10.1.2.3", 0, nullptr}));

TEST(InetPtonLoose, NullArgumentsFail) {
    unsigned char destination[16];
    EXPECT_EQ(zqInetPtonLoose(AF_INET, nullptr, destination), 0);
    EXPECT_EQ(zqInetPtonLoose(AF_INET, "10.1.2.3", nullptr), 0);
}

TEST(GetHostByName, LiteralAddressesResolveToThemselves) {
    EXPECT_EQ(zqGetHostByName("10.1.2.3"), address(0x0A010203));
    // INADDR_LOOPBACK is defined in host order, so it needs the same conversion as the table
    // values.
    EXPECT_EQ(zqGetHostByName("127.0.0.1"), address(INADDR_LOOPBACK));
    // The literal is a valid IPv6 address, but the result has room for IPv4 alone, so it counts as
    // not found.
    EXPECT_EQ(zqGetHostByName("::1"), 0u) << "no IPv4 answer";
    EXPECT_EQ(zqGetHostByName(nullptr), 0u);
}

TEST(GetHostName, IsTheSystemsName) {
    char mine[256] = {};
    char theirs[256] = {};
    ASSERT_EQ(zqGetHostName(mine, sizeof mine), 0);
    // The system call serves as the reference, since the name differs from machine to machine.
    ASSERT_EQ(gethostname(theirs, sizeof theirs), 0);
    EXPECT_STREQ(mine, theirs);
    EXPECT_EQ(zqGetHostName(nullptr, 10), -1);
}

}  // namespace
