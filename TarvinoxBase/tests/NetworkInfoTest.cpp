/*
 * Pins how a NetworkInfo record parses, stores and prints an IP address, port, mask, gateway and
 * MAC address. The record holds a parsed value and, beside it, the text it came from, and a
 * refused text must leave both as they were. The loops over bad texts therefore load a good value
 * first and look for it afterwards. Fields are read directly as well as through the getters, so
 * that a value and its text can be checked apart. Log output is examined only where an address is
 * refused.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ConsoleLogCapture.h"
#include "NetworkInfo.h"

namespace {

using sturmetest::ConsoleLogCapture;
using Tarvinox::NetworkInfo;

// An unset IPv6 field holds sixteen zero bytes, not an empty vector, so comparing with this checks
// the length too.
const std::vector<unsigned char> kZeros16(16, 0);

TEST(NetworkInfo, DefaultRecordIsEmpty) {
    const NetworkInfo info;
    EXPECT_FALSE(info._dhcpEnabled);
    EXPECT_EQ(info._port, 0);
    EXPECT_EQ(info._subnetMask, 0u);
    EXPECT_EQ(info._gateway, 0u);
    EXPECT_EQ(info.MACStr(), "00-00-00-00-00-00");
    EXPECT_TRUE(info._ipAddress.is_v4());
    EXPECT_EQ(info.GetIPv4address(), 0u);
    EXPECT_EQ(info._ipv6Address, kZeros16);
    EXPECT_EQ(info._ipv6SubnetMask, kZeros16);
    EXPECT_EQ(info._ipv6Gateway, kZeros16);
    // The joined string is empty only if each of the six texts is, so one comparison covers them.
    EXPECT_EQ(info._friendlyName + info._ipAddressText + info._portText + info._subnetMaskText +
                  info._gatewayText + info._macAddressText,
              "");
    EXPECT_EQ(info._log, &g_Log);
    EXPECT_EQ(info.ToString(),
              "NetworkInfo:\n\tDhcpEnabled: false\n\tMacAddress: {00:00:00:00:00:00}\n\tIP Address: "
              "\n\tPort No: 0\n\tSubnet mask: 0.0.0.0\n\tGateway: 0.0.0.0\n");
}

TEST(NetworkInfo, AddressAndPortRecordPrints) {
    const NetworkInfo info("10.0.0.5", 4197);
    EXPECT_EQ(info.GetIPv4address(), 0x0a000005u);
    EXPECT_EQ(info._portText, "4197");
    EXPECT_EQ(info.ToString(),
              "NetworkInfo:\n\tDhcpEnabled: false\n\tMacAddress: {00:00:00:00:00:00}\n\tIP Address: "
              "10.0.0.5\n\tPort No: 4197\n\tSubnet mask: 0.0.0.0\n\tGateway: 0.0.0.0\n");
}

TEST(NetworkInfo, FullConstructorsSetEveryField) {
    // One record starts from address text and a MAC in braces, the other from a parsed address and
    // a bare MAC. Both must end up with the same values and the same printout.
    const NetworkInfo fromText("192.168.1.20", 80, "255.255.255.0", "192.168.1.1", true, "{00:1a:2b:3c:4d:5e}");
    const NetworkInfo fromAddress(boost::asio::ip::make_address("192.168.1.20"), 80, "255.255.255.0",
                                  "192.168.1.1", true, "00:1a:2b:3c:4d:5e");
    for (const NetworkInfo* info : {&fromText, &fromAddress}) {
        EXPECT_TRUE(info->_dhcpEnabled);
        EXPECT_EQ(info->GetIPAddressStr(), "192.168.1.20");
        EXPECT_EQ(info->_port, 80);
        EXPECT_EQ(info->_subnetMask, 0xffffff00u);
        EXPECT_EQ(info->_gateway, 0xc0a80101u);
        EXPECT_EQ(info->MacAddressToString(), "{00:1a:2b:3c:4d:5e}");
        EXPECT_EQ(info->ToString(),
                  "NetworkInfo:\n\tDhcpEnabled: true\n\tMacAddress: {00:1a:2b:3c:4d:5e}\n\tIP Address: "
                  "192.168.1.20\n\tPort No: 80\n\tSubnet mask: 255.255.255.0\n\tGateway: 192.168.1.1\n");
    }
}

TEST(NetworkInfo, ConstructorWithEmptyTextsKeepsDefaults) {
    // The setters refuse an empty text. A constructor given empty ones leaves mask, gateway and
    // MAC at zero and still takes the address and the port.
    const NetworkInfo info("10.1.2.3", 4197, "", "", false, "");
    EXPECT_EQ(info._subnetMask, 0u);
    EXPECT_EQ(info._gateway, 0u);
    EXPECT_EQ(info.MACStr(), "00-00-00-00-00-00");
    EXPECT_EQ(info._port, 4197);
}

TEST(NetworkInfo, AddressTexts) {
    struct Case {
        const char* text;
        bool v6;
        unsigned long scope;
        unsigned int ipv4;
    };
    // The rows with %lo expect interface index 1, the loopback on Linux. The name eth0.100-ab_cde
    // has 15 characters, the most an interface name can have there; it is well formed but names no
    // present interface, so the address is accepted with scope 0.
    const Case cases[] = {
        {"192.168.0.1", false, 0, 0xc0a80001u},
        {"0.0.0.0", false, 0, 0},
        {"::1", true, 0, 0},
        {"2001:db8::1", true, 0, 0},
        {"fe80::1%lo", true, 1, 0},   // an interface name as the scope
        {"fe80::1%7", true, 7, 0},    // a number as the scope
        {"fe80::1%eth0.100-ab_cde", true, 0, 0},  // the longest interface name
        {"ff02::1%lo", true, 1, 0},
        {"::ffff:10.0.0.1", true, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        NetworkInfo info;
        ASSERT_TRUE(info.SetIPAddress(std::string(c.text)));
        EXPECT_EQ(info.GetIPAddressStr(), c.text) << "the given text is kept unchanged";
        EXPECT_EQ(info.GetIPAddress().is_v6(), c.v6);
        // to_v6() throws when the address is IPv4, so the scope is read only after the family is
        // known.
        if (c.v6) {
            EXPECT_EQ(info.GetIPAddress().to_v6().scope_id(), c.scope);
        }
        EXPECT_EQ(info.GetIPv4address(), c.ipv4);
    }
}

TEST(NetworkInfo, BadAddressTextIsLoggedAndChangesNothing) {
    // The explicit length 12 keeps the zero byte and "junk" in the string; a parser that stopped
    // at the zero would see a good 1.2.3.4. The scope eth0.100-ab_cdef has 16 characters, one more
    // than the longest name accepted above.
    const std::string bad[] = {"300.1.1.1", "", "abc", "1.2.3", "1.2.3.4.5", "::1::2",
                               "1.2.3.4 ", "-1.2.3.4", std::string("1.2.3.4\0junk", 12),
                               // A scope that names no interface: what a peer writes beyond an address.
                               "fe80::1%\nINJECTED line", "::1%,\"x\":\"y", "fe80::1%", "fe80::1%eth0 ",
                               "fe80::1%eth0.100-ab_cdef", "fe80::1%a/b", "fe80::1%\\u000a"};
    for (const std::string& text : bad) {
        SCOPED_TRACE(text);
        // A fresh record for each text keeps one wrongly accepted address from upsetting the
        // checks of the next.
        NetworkInfo info("10.0.0.1", 1);
        ConsoleLogCapture console(TarvinoxLog::kError);
        EXPECT_FALSE(info.SetIPAddress(text));
        EXPECT_NE(console.Text().find("Error while setting IP ("), std::string::npos) << console.Text();
        EXPECT_EQ(info.GetIPAddressStr(), "10.0.0.1");
        EXPECT_EQ(info.GetIPv4address(), 0x0a000001u);
    }
    NetworkInfo info;
    // The log level silences the message only; the caller still learns of the refusal from the
    // return value.
    ConsoleLogCapture silent(TarvinoxLog::kSilent);
    EXPECT_FALSE(info.SetIPAddress(std::string("300.1.1.1")));
    EXPECT_EQ(silent.Text(), "");
}

TEST(NetworkInfo, AddressValueGetsItsStandardText) {
    NetworkInfo info;
    // An address given as a value brings no text to keep, so the text is made from it: scope id 1
    // comes out as the interface name lo.
    boost::asio::ip::address_v6 scoped = boost::asio::ip::make_address_v6("fe80::1");
    scoped.scope_id(1);
    ASSERT_TRUE(info.SetIPAddress(boost::asio::ip::address(scoped)));
    EXPECT_EQ(info.GetIPAddressStr(), "fe80::1%lo");
    // The same record now goes from IPv6 to IPv4, which must replace the text and bring
    // GetIPv4address back from 0 to a real value.
    ASSERT_TRUE(info.SetIPAddress(boost::asio::ip::make_address("10.9.8.7")));
    EXPECT_EQ(info.GetIPAddressStr(), "10.9.8.7");
    EXPECT_EQ(info.GetIPv4address(), 0x0a090807u);
}

TEST(NetworkInfo, PortTexts) {
    // SetPortNo reads a leading number: blanks before it and other characters after it are
    // accepted, so "80abc" gives 80. A text without a number, a negative one or one above 65535 is
    // refused. IsPortNumber, tested below, is stricter.
    struct Case {
        const char* text;
        bool accepted;
        unsigned short port;
    };
    const Case cases[] = {
        {"8080", true, 8080}, {"  42", true, 42},   {"80abc", true, 80}, {"0", true, 0},
        {"65535", true, 65535}, {"65536", false, 0}, {"99999999999999999999", false, 0},
        {"abc", false, 0},     {"", false, 0},       {"-1", false, 0},    {"+", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        NetworkInfo info;
        // The cast picks the numeric overload, which also sets the text to "1234". No row yields
        // 1234, so a refused text that still changed the port would show.
        info.SetPortNo(static_cast<unsigned short>(1234));
        EXPECT_EQ(info.SetPortNo(std::string(c.text)), c.accepted);
        EXPECT_EQ(info._port, c.accepted ? c.port : 1234);
        // An accepted text is stored whole, not as the number read from it: "80abc" stays "80abc"
        // beside port 80.
        EXPECT_EQ(info._portText, c.accepted ? std::string(c.text) : std::string("1234"));
    }
}

TEST(NetworkInfo, APortNumberIsDigitsAloneFrom1To65535) {
    // Unlike SetPortNo, this check refuses 0, blanks, signs and anything after the digits. Leading
    // zeros pass, as in "04197", because only digits and the range count.
    const struct {
        const char* text;
        bool port;
    } cases[] = {
        {"4197", true},  {"1", true},     {"65535", true},        {"04197", true},
        {"0", false},    {"65536", false}, {"99999999999", false}, {"", false},
        {" 42", false},  {"42 ", false},   {"+42", false},         {"-1", false},
        {"4197\nINJECTED", false}, {"4197,x", false}, {"4197\"", false}, {"0x10", false},
    };
    for (const auto& c : cases) EXPECT_EQ(NetworkInfo::IsPortNumber(c.text), c.port) << c.text;
}

TEST(NetworkInfo, MaskAndGatewayTexts) {
    using Setter = bool (NetworkInfo::*)(const std::string&);
    // Pointers to members let one loop put both setters through the same checks. The parameter
    // type in `Setter` also picks the text overloads, since each setter has a numeric one as well.
    struct Field {
        const char* name;
        Setter set;
        unsigned int NetworkInfo::*value;
        std::string NetworkInfo::*text;
    };
    const Field fields[] = {
        {"mask", &NetworkInfo::SetSubnetMask, &NetworkInfo::_subnetMask, &NetworkInfo::_subnetMaskText},
        {"gateway", &NetworkInfo::SetGateway, &NetworkInfo::_gateway, &NetworkInfo::_gatewayText},
    };
    for (const Field& f : fields) {
        SCOPED_TRACE(f.name);
        NetworkInfo info;
        EXPECT_TRUE((info.*f.set)("255.255.0.0"));
        EXPECT_EQ(info.*f.value, 0xffff0000u);
        EXPECT_EQ(info.*f.text, "255.255.0.0");
        for (const std::string& bad : {std::string("255.255.0"), std::string(), std::string("256.0.0.0"),
                                       std::string("::1"), std::string("1.2.3.4x"), std::string("a.b.c.d"),
                                       std::string("1.2.3.4\0", 8)}) {
            EXPECT_FALSE((info.*f.set)(bad)) << bad;
            EXPECT_EQ(info.*f.value, 0xffff0000u);
            EXPECT_EQ(info.*f.text, "255.255.0.0");
        }
    }
}

TEST(NetworkInfo, NumericMaskAndGatewayGetDottedTexts) {
    NetworkInfo info;
    EXPECT_TRUE(info.SetSubnetMask(0xffffff00u));
    EXPECT_TRUE(info.SetGateway(0x0a000001u));
    EXPECT_EQ(info._subnetMaskText, "255.255.255.0");
    EXPECT_EQ(info._gatewayText, "10.0.0.1");
    EXPECT_NE(info.ToString().find("\tSubnet mask: 255.255.255.0\n\tGateway: 10.0.0.1\n"), std::string::npos);
}

TEST(NetworkInfo, MacTexts) {
    NetworkInfo info;
    ASSERT_TRUE(info.SetMACAddress(std::string("{00:1a:2b:3c:4d:5e}")));
    EXPECT_EQ(info.MacAddressToString(), "{00:1a:2b:3c:4d:5e}");
    EXPECT_EQ(info.MACStr(), "00-1a-2b-3c-4d-5e");
    EXPECT_EQ(info._macAddressText, "00:1a:2b:3c:4d:5e}");

    // Dashes are taken as well as colons. The stored text keeps the capitals, while MACStr formats
    // the bytes in lower case.
    ASSERT_TRUE(info.SetMACAddress(std::string("AA-BB-CC-DD-EE-0F")));
    EXPECT_EQ(info.MACStr(), "aa-bb-cc-dd-ee-0f");
    EXPECT_EQ(info._macAddressText, "AA-BB-CC-DD-EE-0F");

    // These cover too few pairs, an opening brace without its closing one, an empty text, seven
    // pairs and a pair that is not hexadecimal.
    for (const char* bad : {"00:1a", "{00:1a:2b:3c:4d:5e", "", "00:1a:2b:3c:4d:5e:6f", "zz:1a:2b:3c:4d:5e"}) {
        EXPECT_FALSE(info.SetMACAddress(std::string(bad))) << bad;
        EXPECT_EQ(info.MACStr(), "aa-bb-cc-dd-ee-0f") << "a bad text changes nothing";
        EXPECT_EQ(info._macAddressText, "AA-BB-CC-DD-EE-0F");
    }

    // After the byte form, MACStr shows the new address and the stored text still the earlier one,
    // so only the bytes can be relied on for the current MAC.
    const unsigned char bytes[kMacLength] = {1, 2, 3, 4, 5, 0xff};
    EXPECT_TRUE(info.SetMACAddress(bytes));
    EXPECT_EQ(info.MACStr(), "01-02-03-04-05-ff");
    EXPECT_EQ(info._macAddressText, "AA-BB-CC-DD-EE-0F") << "the byte form keeps the text";
}

TEST(NetworkInfo, IPv4OnIPv6RecordIsZero) {
    const NetworkInfo info("2001:db8::5", 1);
    EXPECT_EQ(info.GetIPv4address(), 0u);
}

// There are two depths of clearing. Init zeroes the numbers, the MAC and the IPv6 bytes but leaves
// address and texts, so the port is 0 while its text is still "80". Reset clears those as well.
TEST(NetworkInfo, InitResetsValuesResetClearsEverything) {
    NetworkInfo info("10.0.0.1", 80, "255.0.0.0", "10.0.0.254", true, "00:11:22:33:44:55");
    info._friendlyName = "cam";
    const unsigned char v6[4] = {1, 2, 3, 4};
    info.SetIPv6Address(4, v6);

    info.Init();
    EXPECT_FALSE(info._dhcpEnabled);
    EXPECT_EQ(info._port, 0);
    EXPECT_EQ(info._subnetMask, 0u);
    EXPECT_EQ(info.MACStr(), "00-00-00-00-00-00");
    EXPECT_EQ(info._ipv6Address, kZeros16);
    EXPECT_EQ(info.GetIPAddressStr(), "10.0.0.1") << "Init leaves texts and address";
    EXPECT_EQ(info.GetIPv4address(), 0x0a000001u);
    EXPECT_EQ(info._portText, "80");
    EXPECT_EQ(info.FriendlyName(), "cam");

    info.Reset();
    EXPECT_EQ(info.GetIPv4address(), 0u);
    EXPECT_TRUE(info._ipAddress.is_v4());
    EXPECT_EQ(info._friendlyName + info._ipAddressText + info._portText + info._subnetMaskText +
                  info._gatewayText + info._macAddressText,
              "");
    EXPECT_EQ(info._ipv6Address, kZeros16);
}

TEST(NetworkInfo, IPv6ByteLists) {
    NetworkInfo info;
    const unsigned char bytes[3] = {0xfe, 0x80, 0x01};
    // The lists take exactly the given number of bytes and are not padded to 16. A count of 0
    // gives an empty list, unlike the sixteen zeros of a new record.
    info.SetIPv6Address(3, bytes);
    info.SetIPv6SubnetMask(0, bytes);
    info.SetIPv6Gateway(2, bytes);
    EXPECT_EQ(info._ipv6Address, (std::vector<unsigned char>{0xfe, 0x80, 0x01}));
    EXPECT_TRUE(info._ipv6SubnetMask.empty());
    EXPECT_EQ(info._ipv6Gateway, (std::vector<unsigned char>{0xfe, 0x80}));
}

TEST(NetworkInfo, CopiesAreIndependentValues) {
    NetworkInfo original("10.0.0.1", 80, "255.0.0.0", "10.0.0.254", true, "00:11:22:33:44:55");
    // Changing the original afterwards shows that the copy has its own address, MAC and texts; the
    // later assignment then has to overwrite them.
    NetworkInfo copy = original;
    original.SetIPAddress(std::string("10.0.0.2"));
    original.SetMACAddress(std::string("ff:ff:ff:ff:ff:ff"));
    EXPECT_EQ(copy.GetIPAddressStr(), "10.0.0.1");
    EXPECT_EQ(copy.MACStr(), "00-11-22-33-44-55");
    EXPECT_EQ(copy.ToString().find("10.0.0.254") != std::string::npos, true);
    copy = original;
    EXPECT_EQ(copy.GetIPAddressStr(), "10.0.0.2");
}

}  // namespace
