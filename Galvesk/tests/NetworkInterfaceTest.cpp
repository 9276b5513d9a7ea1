/*
 * Checks the text a network interface record gives back for the MAC, addresses, gateways and DNS
 * servers put into it. Each test fills its own local object, so none depends on another or on the
 * order they run in.
 */
#include <gtest/gtest.h>

#include <boost/asio/ip/address.hpp>

#include "NetworkInterface.h"

namespace {

using boost::asio::ip::make_address;
using Tarvinox::NetworkInterface;

TEST(NetworkInterfaceTest, AFreshInterfaceHasAZeroMacAndNoAddresses) {
    NetworkInterface interface;
    EXPECT_EQ(interface.MAC_as_str(), "00-00-00-00-00-00");
    EXPECT_EQ(interface.IPv4(), "");
    EXPECT_EQ(interface.IPv6(), "");
    EXPECT_EQ(interface.Gateway(), "");
    EXPECT_FALSE(interface.IsDHCP());
    EXPECT_TRUE(interface.Dns().empty());
}

TEST(NetworkInterfaceTest, MacIsUpperCaseHexJoinedByDashes) {
    NetworkInterface interface;
    const uint8_t mac[] = {0x00, 0x1a, 0x2b, 0x3c, 0x4d, 0x5e};
    // Writes through the returned pointer straight into the object, which must have room for six
    // bytes there.
    std::copy(std::begin(mac), std::end(mac), interface.MAC_as_uchar());
    EXPECT_EQ(interface.MAC_as_str(), "00-1A-2B-3C-4D-5E");
}

TEST(NetworkInterfaceTest, AddressesAreListedPerFamilyInOrder) {
    NetworkInterface interface;
    interface.AddNetwork(make_address("10.0.0.2"), make_address("255.255.255.0"));
    interface.AddNetwork(make_address("fe80::1%1"), make_address("ffff:ffff:ffff:ffff::"));
    interface.AddNetwork(make_address("192.168.1.9"), uint8_t{16});
    interface.AddNetwork(make_address("2001:db8::5"), uint8_t{64});
    EXPECT_EQ(interface.IPv4(), "10.0.0.2, 192.168.1.9");
    // The text after the % may be an interface name or a number, depending on the machine, so only
    // the eight characters up to it are compared.
    EXPECT_EQ(interface.IPv6().substr(0, 8), "fe80::1%");
    // Comparing from the first comma skips that varying part and still proves the order and
    // separator.
    EXPECT_EQ(interface.IPv6().substr(interface.IPv6().find(',')), ", 2001:db8::5");
}

TEST(NetworkInterfaceTest, GatewaysAndDnsServers) {
    NetworkInterface interface;
    interface.AddGateway(make_address("10.0.0.1"));
    interface.AddGateway(make_address("fd00::1"));
    EXPECT_EQ(interface.Gateway(), "10.0.0.1, fd00::1");
    interface.AddDnsServer(make_address("10.0.0.53"));
    interface.SetDnsServer({make_address("1.1.1.1"), make_address("fd00::53")});
    interface.AddDnsServer(make_address("9.9.9.9"));
    EXPECT_EQ(Tarvinox::join_vector(interface.Dns(), ";"), "1.1.1.1;fd00::53;9.9.9.9");
    EXPECT_EQ(Tarvinox::join_vector({}, ", "), "");
}

}  // namespace
