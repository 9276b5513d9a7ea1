/*
 * Feeds a DeviceList with disco replies, probe replies, hellos, locate replies and byes, then
 * reads its records back to check what was added, refreshed, refused or replaced. Time comes in as
 * a plain number with the calls that need it, so ages and limits are tested to the second without
 * waiting. The disco tests build a message with Reply and hand it over through TakeFromItself when
 * the device speaks for itself, or call TakeDiscoReply directly when another address does the
 * describing. The later tests depend on the list's order, since a record that gives way leaves its
 * place and the newcomer goes to the end.
 */
#include <gtest/gtest.h>

#include <boost/asio/ip/address.hpp>
#include <boost/uuid/uuid_io.hpp>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "ConsoleLogCapture.h"
#include "DeviceList.h"
#include "Disco.h"
#include "Hello.h"
#include "Parameters.h"
#include "Probe.h"
#include "ShortParameter.h"

namespace {

using boost::asio::ip::make_address;
using boost::asio::ip::udp;
using discoverytest::Parameters;
using discoverytest::SetAll;
using Tarvinox::DeviceList;
using Tarvinox::GalveskList;

const char* const kGuid = "01234567-89ab-cdef-0123-456789abcdef";
// Written in braces on purpose: the record keeps the text without them, as the check of the second
// device shows, while kGuid comes back as it was given.
const char* const kOtherGuid = "{11111111-2222-3333-4444-555555555555}";

/// A disco reply holding `parameters`.
std::unique_ptr<Tarvinox::Disco> Reply(const Parameters& parameters) {
    auto reply = std::make_unique<Tarvinox::Disco>();
    reply->SetIsReply(true);
    // A parameter that the message refuses fails the test here, so a case cannot pass merely
    // because its field was never set.
    EXPECT_TRUE(SetAll(*reply, parameters));
    return reply;
}


/// `reply` as its device sends it: from the address its "ip" names, when it names one.
bool TakeFromItself(DeviceList& list, const Tarvinox::Message& reply, time_t now) {
    // GetParameter gives null for a parameter that is not there. The empty text put in its place
    // does not parse, so a reply without a usable "ip" reaches the list with a default address as
    // its sender instead of throwing.
    const char* ip = reply.GetParameter("ip");
    boost::system::error_code error;
    const boost::asio::ip::address from = make_address(ip != nullptr ? ip : "", error);
    return list.TakeDiscoReply(reply, error ? boost::asio::ip::address() : from, now);
}

// The record that most disco tests start from. Later replies use other values, such as port 4301
// against 4300 here, so that a kept value and a taken one can be told apart.
const Parameters kFull = {
    {"guid", kGuid}, {"ip", "10.0.0.2"}, {"port", "4300"}, {"subnetmask", "255.255.255.0"},
    {"gateway", "10.0.0.1"}, {"mac", "{00:1a:2b:3c:4d:5e}"}, {"name", "dev1"}, {"dhcp", "static"},
    {"classname", "testclass"}};

// This make_address has no error argument and throws on text that is no address, so it is meant
// for literals only.
udp::endpoint Sender(const char* address, unsigned short port) {
    return udp::endpoint(make_address(address), port);
}

TEST(DeviceList, DiscoReplyAddsThenRefreshes) {
    DeviceList list;
    {
        sturmetest::ConsoleLogCapture log(TarvinoxLog::kDetail);
        ASSERT_TRUE(TakeFromItself(list, *Reply(kFull), 100));
        EXPECT_NE(log.Text().find("TQD900I Device added (10.0.0.2)"), std::string::npos) << log.Text();
    }
    ASSERT_EQ(list.Records().size(), 1u);
    // The reference is held across the refreshes below, so the later checks read the same record
    // updated in place and not a replacement.
    const GalveskList& record = list.Records()[0];
    EXPECT_EQ(record._guidText, kGuid);
    EXPECT_EQ(boost::uuids::to_string(record._guid), kGuid);
    EXPECT_EQ(record.GetIPAddressStr(), "10.0.0.2");
    EXPECT_EQ(record._port, 4300);
    EXPECT_EQ(record._subnetMaskText, "255.255.255.0");
    EXPECT_EQ(record._gatewayText, "10.0.0.1");
    EXPECT_EQ(record.MacAddressToString(), "{00:1a:2b:3c:4d:5e}");
    EXPECT_EQ(record.FriendlyName(), "dev1");
    EXPECT_FALSE(record._dhcpEnabled);
    EXPECT_EQ(record._lastUpdate, 100);
    // The reply's "name" goes to the friendly name; _name is another field and stays empty.
    EXPECT_EQ(record._name, "");

    // A known "ip" with another GUID: the record is refreshed and keeps its GUID.
    {
        sturmetest::ConsoleLogCapture log(TarvinoxLog::kDebug);
        ASSERT_TRUE(TakeFromItself(list, 
            *Reply({{"guid", kOtherGuid}, {"ip", "10.0.0.2"}, {"port", "4301"}, {"dhcp", "DHCP"}, {"name", "dev2"}}),
            200));
        EXPECT_EQ(log.Text().find("Device added"), std::string::npos);
    }
    ASSERT_EQ(list.Records().size(), 1u);
    EXPECT_EQ(record._guidText, kGuid);
    EXPECT_EQ(record._port, 4301);
    EXPECT_TRUE(record._dhcpEnabled);
    EXPECT_EQ(record.FriendlyName(), "dev2");
    // The second reply carried no "subnetmask", and a field that is absent leaves the earlier
    // value alone.
    EXPECT_EQ(record._subnetMaskText, "255.255.255.0");
    EXPECT_EQ(record._lastUpdate, 200);

    // DHCP in capitals switched the flag on above; Static, spelt otherwise than in kFull, switches
    // it off again.
    ASSERT_TRUE(TakeFromItself(list, *Reply({{"guid", kGuid}, {"ip", "10.0.0.2"}, {"dhcp", "Static"}}), 300));
    EXPECT_FALSE(record._dhcpEnabled);

    // A second device, by its "ip" text.
    ASSERT_TRUE(TakeFromItself(list, *Reply({{"guid", kOtherGuid}, {"ip", "10.0.0.3"}}), 400));
    ASSERT_EQ(list.Records().size(), 2u);
    EXPECT_EQ(list.Records()[1]._guidText, "11111111-2222-3333-4444-555555555555");
    // No "port" came with this reply, so the new record has 0, which a reply cannot set itself:
    // "0" is among the refused ports of the next test.
    EXPECT_EQ(list.Records()[1]._port, 0);
}

// Each field that does not read as its field keeps the record's value.
TEST(DeviceList, BadDiscoFieldsAreSkipped) {
    // Each value fails in its own way: 70000 is above 65535, 255.0 has two parts of four, one MAC
    // is short and without braces, the other has seven bytes. The texts that begin with 4197 would
    // give a port to a parser that stops at the first non-digit, so an unchanged 4300 shows that
    // the whole text has to be a number.
    const struct {
        const char* name;
        const char* value;
    } cases[] = {
        {"port", "x"}, {"port", "70000"}, {"port", ""}, {"subnetmask", "255.0"}, {"gateway", "gw"},
        {"mac", "00:1a"}, {"mac", "{00:1a:2b:3c:4d:5e:6f}"},
        // A port is a number and nothing else.
        {"port", "4197\nINJECTED"}, {"port", "4197,x"}, {"port", "4197\""}, {"port", " 4197"}, {"port", "0"},
    };
    for (const auto& c : cases) {
        DeviceList list;
        ASSERT_TRUE(TakeFromItself(list, *Reply(kFull), 100));
        // The GUID and the address are good, so the reply as a whole is taken and moves
        // _lastUpdate to 200; only the bad field is dropped.
        ASSERT_TRUE(TakeFromItself(list, *Reply({{"guid", kGuid}, {"ip", "10.0.0.2"}, {c.name, c.value}}), 200));
        const GalveskList& record = list.Records().at(0);
        EXPECT_EQ(record._port, 4300) << c.name << " " << c.value;
        // The text is checked beside the number, because a refused port must not leave its raw
        // text behind in the record.
        EXPECT_EQ(record._portText, "4300") << c.name << " " << c.value;
        EXPECT_EQ(record._subnetMaskText, "255.255.255.0") << c.name << " " << c.value;
        EXPECT_EQ(record._gatewayText, "10.0.0.1") << c.name << " " << c.value;
        EXPECT_EQ(record.MacAddressToString(), "{00:1a:2b:3c:4d:5e}") << c.name << " " << c.value;
        EXPECT_EQ(record._lastUpdate, 200) << c.name << " " << c.value;
    }
}

TEST(DeviceList, AnOverLongTextOfADiscoReplyIsNotKept) {
    // Texts of up to the short-text bound are kept whole; one byte more, or a megabyte,
    // reads as though the reply did not carry the field. An address or a port is kept only
    // as what it claims to be, which is shorter: an address with a scope of at most 15
    // interface-name characters, a port of digits alone.
    const std::size_t most = Tarvinox::kMaxShortText;
    const std::string megabyte(1000 * 1000, '7');
    const std::string scoped = "fe80::2%";
    // The longest form that is kept: 39 characters of uncompressed IPv6, the percent sign and a
    // 15-character scope, 55 in all.
    const std::string longestAddress = "fe80:0000:0000:0000:0000:0000:0000:0002%eth0.100-ab_cde";
    // Lengths are set around the bound: "4301" plus most - 4 letters is exactly `most` bytes, so
    // it is refused for its letters and not for its length, and one letter more is over the bound
    // as well. In the same way `scoped` is 8 characters, and filling it up to `most` gives a scope
    // that is too long in a text that is not. "04301" shows that a leading zero is allowed.
    const struct {
        const char* name;
        std::string value;
        bool kept;
    } cases[] = {
        {"name", std::string(most, 'n'), true},
        {"name", std::string(most + 1, 'n'), false},
        {"name", megabyte, false},
        {"port", "04301", true},
        {"port", "4301" + std::string(most - 4, 'x'), false},
        {"port", "4301" + std::string(most - 3, 'x'), false},
        {"port", "4301" + megabyte, false},
        {"ip", longestAddress, true},
        {"ip", scoped + std::string(most - scoped.size(), '7'), false},
        {"ip", scoped + std::string(most + 1 - scoped.size(), '7'), false},
        {"ip", scoped + megabyte, false},
        {"ip", "10.0.0.3" + megabyte, false},
    };
    for (const auto& c : cases) {
        DeviceList list;
        ASSERT_TRUE(TakeFromItself(list, *Reply(kFull), 100));
        if (std::string(c.name) == "ip") {
            // The address is what a record is found by: an over-long one names none, and
            // adds none.
            EXPECT_EQ(TakeFromItself(list, *Reply({{"guid", kOtherGuid}, {"ip", c.value}}), 200), c.kept)
                << c.value.size();
            ASSERT_EQ(list.Records().size(), c.kept ? 2u : 1u) << c.value.size();
            // The text is kept as it was sent; the uncompressed address is not rewritten to its
            // short form.
            if (c.kept) { EXPECT_EQ(list.Records()[1].GetIPAddressStr(), c.value); }
        } else {
            ASSERT_TRUE(TakeFromItself(list, *Reply({{"guid", kGuid}, {"ip", "10.0.0.2"}, {c.name, c.value}}), 200));
            const GalveskList& record = list.Records().at(0);
            const std::string& kept = std::string(c.name) == "name" ? record._friendlyName : record._portText;
            // A refused text leaves what kFull set, "dev1" or "4300". A kept one is stored
            // unchanged, so "04301" keeps its zero in the text while the number below becomes
            // 4301.
            EXPECT_EQ(kept, c.kept ? c.value : std::string(c.name) == "name" ? "dev1" : "4300")
                << c.name << " of " << c.value.size() << " bytes";
            EXPECT_EQ(record._port, c.kept && std::string(c.name) == "port" ? 4301 : 4300) << c.value.size();
        }
        // Whatever the case, the three texts together stay within three times the bound, so a
        // megabyte has not slipped into one of the other fields either.
        for (const GalveskList& record : list.Records()) {
            EXPECT_LE(record._friendlyName.size() + record._portText.size() + record.GetIPAddressStr().size(),
                      3 * most);
        }
    }
}

TEST(DeviceList, AnAddressWhoseScopeNamesNoInterfaceIsNoAddress) {
    for (const char* ip : {"fe80::1%\nINJECTED line", "::1%,\"x\":\"y", "fe80::1%\\u000a", "fe80::1%"}) {
        DeviceList list;
        ASSERT_TRUE(TakeFromItself(list, *Reply(kFull), 100));
        // Neither a record of its own, nor the address of another's.
        EXPECT_FALSE(list.TakeDiscoReply(*Reply({{"guid", kOtherGuid}, {"ip", ip}}), make_address("10.0.0.3"), 200))
            << ip;
        ASSERT_EQ(list.Records().size(), 1u) << ip;
        EXPECT_EQ(list.Records()[0].GetIPAddressStr(), "10.0.0.2") << ip;
    }
}

TEST(DeviceList, DiscoRepliesThatChangeNothing) {
    const Parameters cases[] = {
        {{"ip", "10.0.0.2"}},
        {{"guid", "0123456789abcdef0123456789abcde"}, {"ip", "10.0.0.2"}},
        {{"guid", "zz"}, {"ip", "10.0.0.9"}},
        {{"guid", kGuid}},
        {{"guid", kGuid}, {"ip", ""}},
        {{"guid", kGuid}, {"ip", "10.0.0"}},
        {{"guid", kGuid}, {"ip", "host.example"}},
    };
    for (const Parameters& parameters : cases) {
        DeviceList list;
        ASSERT_TRUE(TakeFromItself(list, *Reply(kFull), 100));
        EXPECT_FALSE(TakeFromItself(list, *Reply(parameters), 200));
        ASSERT_EQ(list.Records().size(), 1u);
        // The time of the first reply is still there, so a refused reply does not count as a sign
        // of life.
        EXPECT_EQ(list.Records()[0]._lastUpdate, 100);
    }
}

TEST(DeviceList, ProbeRepliesAndHellos) {
    DeviceList list;
    Tarvinox::Probe fromProxy;
    fromProxy.SetParameter("proxy", "true");
    Tarvinox::Probe fromServer;
    fromServer.SetParameter("http", "http://10.0.0.7/");
    {
        sturmetest::ConsoleLogCapture log(TarvinoxLog::kInfo);
        list.TakeProbeReply(fromProxy, Sender("10.0.0.7", 4300), 100);
        EXPECT_NE(log.Text().find("TQ2400I Device list updated"), std::string::npos);
    }
    list.TakeProbeReply(fromServer, Sender("10.0.0.8", 4301), 110);
    ASSERT_EQ(list.Records().size(), 2u);
    EXPECT_EQ(list.Records()[0].GetIPAddressStr(), "10.0.0.7");
    EXPECT_EQ(list.Records()[0]._port, 4300);
    EXPECT_TRUE(list.Records()[0]._isProxy);
    EXPECT_EQ(list.Records()[0]._lastUpdate, 100);
    EXPECT_FALSE(list.Records()[1]._isProxy);
    EXPECT_EQ(list.Records()[1]._lastUpdate, 110);
    // These probe replies carry no GUID, so the record is found by address alone and its GUID
    // stays nil.
    EXPECT_TRUE(list.Records()[1]._guid.is_nil());

    // The same proxy answers again as a server, from another port.
    list.TakeProbeReply(fromServer, Sender("10.0.0.7", 4310), 120);
    ASSERT_EQ(list.Records().size(), 2u);
    EXPECT_FALSE(list.Records()[0]._isProxy);
    EXPECT_EQ(list.Records()[0]._port, 4310);
    // A repeated probe reply changes the port and the proxy flag but not _lastUpdate, which keeps
    // the time of the addition, 100 and not 120.
    EXPECT_EQ(list.Records()[0]._lastUpdate, 100);

    Tarvinox::Hello hello;
    // Only the lower-case "true" marks a proxy here; "TRUE" leaves the flag off, and the same
    // hello with "true" sets it further down.
    hello.SetParameter("proxy", "TRUE");
    list.TakeHello(hello, Sender("10.0.0.8", 4302), 130);
    EXPECT_FALSE(list.Records()[1]._isProxy);
    EXPECT_EQ(list.Records()[1]._port, 4302);
    EXPECT_EQ(list.Records()[1]._lastHello, 130);
    // A hello to a known record moves _lastHello and the port and leaves _lastUpdate alone. For a
    // new record, as with fe80::1 below, both times are set to that of the hello.
    EXPECT_EQ(list.Records()[1]._lastUpdate, 110);

    hello.SetParameter("proxy", "true");
    list.TakeHello(hello, Sender("fe80::1", 4303), 140);
    ASSERT_EQ(list.Records().size(), 3u);
    EXPECT_TRUE(list.Records()[2]._isProxy);
    EXPECT_EQ(list.Records()[2]._lastHello, 140);
    EXPECT_EQ(list.Records()[2]._lastUpdate, 140);
    EXPECT_EQ(list.Records()[2].GetIPAddressStr(), "fe80::1");
}

TEST(DeviceList, LocateRepliesAndByes) {
    DeviceList list;
    Tarvinox::Probe probe;
    list.TakeProbeReply(probe, Sender("10.0.0.7", 4300), 100);
    list.TakeProbeReply(probe, Sender("10.0.0.8", 4300), 100);
    list.TakeProbeReply(probe, Sender("10.0.0.9", 4300), 100);
    {
        sturmetest::ConsoleLogCapture log(TarvinoxLog::kDebug);
        // Neither message adds a device: from an unlisted address both are ignored, without even a
        // line at debug level.
        list.TakeLocateReply(Sender("10.0.0.5", 4999));
        list.TakeBye(Sender("10.0.0.5", 4300));
        EXPECT_EQ(log.Text(), "");
    }
    ASSERT_EQ(list.Records().size(), 3u);
    for (const GalveskList& record : list.Records()) EXPECT_EQ(record._port, 4300);

    list.TakeLocateReply(Sender("10.0.0.8", 4999));
    EXPECT_EQ(list.Records()[1]._port, 4999);

    {
        sturmetest::ConsoleLogCapture log(TarvinoxLog::kInfo);
        // The sender's port is 1 while the record has 4999, so a bye is matched by address only.
        list.TakeBye(Sender("10.0.0.8", 1));
        EXPECT_NE(log.Text().find("TQ2400I Device list updated"), std::string::npos);
    }
    ASSERT_EQ(list.Records().size(), 2u);
    EXPECT_EQ(list.Records()[0].GetIPAddressStr(), "10.0.0.7");
    EXPECT_EQ(list.Records()[1].GetIPAddressStr(), "10.0.0.9");
}

TEST(DeviceList, HoldsAtMostItsLimit) {
    DeviceList list;
    Tarvinox::Probe probe;
    for (unsigned i = 0; i < DeviceList::kMaxRecords; ++i) {
        list.TakeProbeReply(probe, udp::endpoint(boost::asio::ip::address_v4(0x0a000000u + i), 4300), 100);
    }
    ASSERT_EQ(list.Records().size(), DeviceList::kMaxRecords);
    {
        sturmetest::ConsoleLogCapture log(TarvinoxLog::kInfo);
        // Every record answered at 100, the very time of these newcomers, so none is old enough to
        // give way, and a probe reply, a hello and a disco reply are all turned away.
        list.TakeProbeReply(probe, Sender("10.9.9.9", 4300), 100);
        list.TakeHello(Tarvinox::Hello(), Sender("10.9.9.9", 4300), 100);
        EXPECT_FALSE(TakeFromItself(list, *Reply({{"guid", kGuid}, {"ip", "10.9.9.9"}}), 100));
        EXPECT_NE(log.Text().find("TQD900W Device list full (10.9.9.9)"), std::string::npos) << log.Text();
        EXPECT_EQ(log.Text().find("Device list updated"), std::string::npos);
    }
    EXPECT_EQ(list.Records().size(), DeviceList::kMaxRecords);
    // Known devices are still refreshed.
    list.TakeProbeReply(probe, Sender("10.0.0.1", 4301), 100);
    EXPECT_EQ(list.Records()[1]._port, 4301);
}

/// The addresses of the records, in list order.
std::vector<std::string> Addresses(const DeviceList& list) {
    std::vector<std::string> addresses;
    for (const GalveskList& record : list.Records()) addresses.push_back(record.GetIPAddressStr());
    return addresses;
}

udp::endpoint Numbered(unsigned i) {
    return udp::endpoint(boost::asio::ip::address_v4(0x0a000000u + i), 4300);
}

TEST(DeviceList, RecordsHeardOnlyFromHellosGiveWayToDevicesThatAnswerAndLeave) {
    DeviceList list;
    for (unsigned i = 0; i < DeviceList::kMaxRecords; ++i) list.TakeHello(Tarvinox::Hello(), Numbered(i), 100);
    ASSERT_EQ(list.Records().size(), DeviceList::kMaxRecords);
    // Another hello finds no room; a probe reply or a disco reply takes the oldest's place.
    list.TakeHello(Tarvinox::Hello(), Sender("10.9.9.1", 4300), 110);
    list.TakeProbeReply(Tarvinox::Probe(), Sender("10.9.9.2", 4300), 110);
    EXPECT_TRUE(TakeFromItself(list, *Reply({{"guid", kGuid}, {"ip", "10.9.9.3"}}), 111));
    std::vector<std::string> addresses = Addresses(list);
    ASSERT_EQ(addresses.size(), DeviceList::kMaxRecords);
    EXPECT_EQ(addresses[0], "10.0.0.2");
    EXPECT_EQ(std::vector<std::string>(addresses.end() - 2, addresses.end()),
              (std::vector<std::string>{"10.9.9.2", "10.9.9.3"}));
    // A forged bye frees the place of a device that answered, a forged hello takes it; the
    // device's next answer takes the place of a record no answer confirmed.
    list.TakeBye(Sender("10.9.9.2", 1));
    list.TakeHello(Tarvinox::Hello(), Sender("10.8.8.8", 4300), 112);
    list.TakeProbeReply(Tarvinox::Probe(), Sender("10.9.9.2", 4300), 120);
    addresses = Addresses(list);
    EXPECT_EQ(addresses.size(), DeviceList::kMaxRecords);
    EXPECT_EQ(addresses.back(), "10.9.9.2");
    EXPECT_EQ(addresses[0], "10.0.0.3");
    // A hello from a device that answered confirms nothing more, and takes nothing away.
    list.TakeHello(Tarvinox::Hello(), Sender("10.9.9.3", 4300), 121);
    // Unconfirmed records leave once kUnconfirmedSeconds have passed since their addition.
    list.Sweep(100 + DeviceList::kUnconfirmedSeconds);
    // The limit itself still counts as in time: records added at 100 stay at 100 +
    // kUnconfirmedSeconds and leave one second later.
    EXPECT_EQ(list.Records().size(), DeviceList::kMaxRecords);
    list.Sweep(100 + DeviceList::kUnconfirmedSeconds + 1);
    EXPECT_EQ(Addresses(list), (std::vector<std::string>{"10.9.9.3", "10.8.8.8", "10.9.9.2"}));
    list.Sweep(112 + DeviceList::kUnconfirmedSeconds + 1);
    EXPECT_EQ(Addresses(list), (std::vector<std::string>{"10.9.9.3", "10.9.9.2"}));
}

TEST(DeviceList, OneSourceListsAtMostItsShareAndADeviceThatAnswersTakesThePlaceOfThirdPartyRecords) {
    DeviceList list;
    // Four peers (connections), each describing 80 devices of addresses it does not hold.
    const auto describe = [&list](time_t now) {
        // Each peer offers 80 devices from its own sender address 10.1.1.peer, and the return
        // value counts the replies that were taken. The peers share a /24 but each gets a full
        // share, so a share belongs to an address and not to that network.
        int taken = 0;
        for (int peer = 1; peer <= 4; ++peer) {
            for (int n = 1; n <= 80; ++n) {
                const std::string ip = "10.50." + std::to_string(peer) + "." + std::to_string(n);
                taken += list.TakeDiscoReply(*Reply({{"guid", kOtherGuid}, {"ip", ip}, {"name", "forged"}}),
                                              make_address("10.1.1." + std::to_string(peer)), now)
                             ? 1
                             : 0;
            }
        }
        return taken;
    };
    {
        sturmetest::ConsoleLogCapture log(TarvinoxLog::kWarning);
        EXPECT_EQ(describe(100), 4 * static_cast<int>(DeviceList::kMaxPerSource));
        EXPECT_NE(log.Text().find("TQD900W Device list share of its source full (10.50.1.65)"), std::string::npos)
            << log.Text();
    }
    ASSERT_EQ(list.Records().size(), DeviceList::kMaxRecords);
    // Two genuine devices, each from its own address every 5 s, while the peers describe
    // theirs again every 2 s: listed at once, for good, in the places of third-party records.
    for (time_t now = 101; now <= 200; ++now) {
        // This comes before the skip below, so the peers speak in every even second, including
        // those in which the genuine devices answer. The devices answer when now % 5 is 1: at 101,
        // 106 and so on up to 196.
        if (now % 2 == 0) describe(now);
        if (now % 5 != 1) continue;
        for (const char* genuine : {"10.9.9.9", "fd00:9::9"}) {
            EXPECT_TRUE(TakeFromItself(list, *Reply({{"guid", kGuid}, {"ip", genuine}, {"name", "genuine"}}), now))
                << genuine << " at " << now;
        }
        list.Sweep(now);
        const std::vector<std::string> addresses = Addresses(list);
        // Exactly one: the device was neither pushed out by the descriptions since its last answer
        // nor listed a second time.
        EXPECT_EQ(std::count(addresses.begin(), addresses.end(), "10.9.9.9"), 1) << now;
        EXPECT_EQ(std::count(addresses.begin(), addresses.end(), "fd00:9::9"), 1) << now;
        EXPECT_EQ(addresses.size(), DeviceList::kMaxRecords) << now;
    }
    // A third party that names a genuine device's address changes no more than its texts:
    // the record stays its own, confirmed.
    EXPECT_TRUE(list.TakeDiscoReply(*Reply({{"guid", kGuid}, {"ip", "10.9.9.9"}, {"name", "other"}}),
                                    make_address("10.1.1.1"), 201));
    list.Sweep(201 + DeviceList::kUnconfirmedSeconds + 1);
    EXPECT_EQ(Addresses(list), (std::vector<std::string>{"10.9.9.9", "fd00:9::9"}))
        << "third-party records leave once their describers stopped";
}

TEST(DeviceList, ConfirmedRecordsGiveWayOnlyOnceStaleAndTheProgramsNever) {
    DeviceList list;
    GalveskList own;
    own.SetIPAddress(std::string("10.7.7.7"));
    // Put straight into the list, as a program would add a device of its own, so no message ever
    // confirmed it. With the loop from 1 it makes kMaxRecords records, itself first.
    list.Records().push_back(own);
    for (unsigned i = 1; i < DeviceList::kMaxRecords; ++i) list.TakeProbeReply(Tarvinox::Probe(), Numbered(i), 100);
    list.TakeProbeReply(Tarvinox::Probe(), Numbered(1), 150);
    list.Sweep(1000);
    ASSERT_EQ(list.Records().size(), DeviceList::kMaxRecords);
    // Answered within the stale time: no place for a newcomer.
    list.TakeProbeReply(Tarvinox::Probe(), Sender("10.9.9.1", 4300), 100 + DeviceList::kDefaultStaleSeconds);
    EXPECT_EQ(Addresses(list).back(), "10.0.0.255");
    // Past it, the record answered longest ago gives way; the program's record stays.
    list.TakeProbeReply(Tarvinox::Probe(), Sender("10.9.9.1", 4300), 101 + DeviceList::kDefaultStaleSeconds);
    std::vector<std::string> addresses = Addresses(list);
    EXPECT_EQ(std::vector<std::string>(addresses.begin(), addresses.begin() + 3),
              (std::vector<std::string>{"10.7.7.7", "10.0.0.1", "10.0.0.3"}));
    EXPECT_EQ(addresses.back(), "10.9.9.1");
    // The stale time follows the setting.
    list.SetStaleSeconds(1000);
    // At 900 the oldest answers are 800 seconds old, under the new limit of 1000, so the newcomer
    // finds no place and the last record is unchanged.
    list.TakeProbeReply(Tarvinox::Probe(), Sender("10.9.9.2", 4300), 900);
    EXPECT_EQ(Addresses(list).back(), "10.9.9.1");
}

}  // namespace
