// Names resolved through /etc/hosts, which the sandbox lets a test rewrite.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fstream>

#include "ZqInet.h"

namespace {

// Gives the address in network byte order, the form in which the resolver's answers are compared.
uint32_t address(const char* text) {
    struct in_addr in = {};
    inet_pton(AF_INET, text, &in);
    return in.s_addr;
}

struct HostTest : testing::Test {
    // Runs once, before the first lookup. The "multi on" setting lets a name collect addresses
    // from several lines, which the two "zqloop" entries depend on. Each stream is a temporary, so
    // its text is flushed and closed at the end of its statement.
    static void SetUpTestSuite() {
        std::ofstream("/etc/host.conf") << "multi on\n";
        std::ofstream("/etc/hosts") << "127.0.0.1 localhost\n"
                                       "10.99.0.7 zqfirst\n"
                                       "127.0.0.1 zqloop\n"
                                       "10.99.0.8 zqloop\n"
                                       "127.0.0.1 zqonlyloop\n"
                                       "::1 zqsix\n";
    }
};

TEST_F(HostTest, FirstAddressOfAName) {
    EXPECT_EQ(zqGetHostByName("zqfirst"), address("10.99.0.7"));
}

TEST_F(HostTest, LoopbackGivesWayToAnotherAddress) {
    // The loopback line comes first in the file, yet the other address wins; loopback remains the
    // answer when a name has nothing else.
    EXPECT_EQ(zqGetHostByName("zqloop"), address("10.99.0.8"));
    EXPECT_EQ(zqGetHostByName("zqonlyloop"), address("127.0.0.1"));
}

TEST_F(HostTest, NamesWithoutAnIPv4AddressGiveZero) {
    EXPECT_EQ(zqGetHostByName("zqsix"), 0u);
    // The .invalid domain is reserved and never resolves.
    EXPECT_EQ(zqGetHostByName("zq-missing.invalid"), 0u);
}

}  // namespace
