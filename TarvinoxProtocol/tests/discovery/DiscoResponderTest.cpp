/*
 * Raises parsed disco messages on a signal and checks what the responder hands to a recording
 * transport. A request on the reliable connection is answered at once and lands in
 * `transport.sent`. A datagram request goes into a queue instead, which the reply timer empties
 * one entry at a time into `transport.frames`. The tests call the timer handler themselves rather
 * than waiting for it, so the order of receiving and firing decides what has been sent at any
 * point. The budget that limits datagram replies does run on the real clock, which is why one test
 * sleeps.
 */
#include <gtest/gtest.h>

#include <boost/asio/ip/address.hpp>
#include <boost/asio/ip/udp.hpp>

#include <memory>
#include <string>
#include <chrono>
#include <thread>

#include "Disco.h"
#include "DiscoResponder.h"
#include "MessageSignalData.h"
#include "RecordingTransport.h"
#include "ReplyBudget.h"
#include "SettledNetworks.h"
#include "Signal.h"
#include "TestDiscoInfo.h"

namespace {

using boost::asio::ip::make_address;
using boost::asio::ip::udp;
using Tarvinox::ConnectionHandle;
using Tarvinox::DiscoResponder;

// Made-up handles that serve as identities to compare; they point at no object and must not be
// dereferenced.
ConnectionHandle const kTcp = reinterpret_cast<ConnectionHandle>(0x1000);
ConnectionHandle const kUdp = reinterpret_cast<ConnectionHandle>(0x3000);

class DiscoResponderTest : public testing::Test {
protected:
    // The responder is given the transport, the signal and the information by address or
    // reference, so those members have to stay declared before it: they are then built first and
    // destroyed last.
    DiscoResponderTest() : responder(&transport, signal, &info) {
        Tarvinox::NetworkInfo& own = responder.LocalNetworkInfo();
        own.SetIPAddress(std::string("127.0.0.1"));
        own.SetPortNo(4300);
        own.SetSubnetMask(std::string("255.0.0.0"));
        own.SetGateway(std::string("127.0.0.254"));
        own.SetMACAddress(std::string("00:1a:2b:3c:4d:5e"));
    }

    /// Raises `line` (a disco request or reply without its word) as it came on `connection`
    /// from `sender`.
    void Receive(const std::string& json, bool isReply, ConnectionHandle connection,
                 const udp::endpoint& sender = udp::endpoint()) {
        // The message lives on this stack frame and the signal data points to it, so handlers can
        // use it only while Raise runs.
        Tarvinox::Disco disco;
        std::string error;
        // The first argument asks whether the text is a request, hence the negation. A fatal
        // failure here leaves Receive alone; the calling test carries on.
        ASSERT_TRUE(disco.FromNetworkFormat(!isReply, json, error)) << json << ": " << error;
        disco.SetIsReply(isReply);
        Tarvinox::MessageSignalData data(connection, connection == kTcp, "disco " + json, &disco, nullptr, sender);
        signal.Raise(data);
    }

    /// Lets the reply timer fire once.
    void Fire() { responder.OnTimeout(*responder.ReplyTimer()); }

    // Keeps what was sent: `sent` for answers on a connection handle, `frames` for datagrams to an
    // address and port.
    protocoltest::RecordingTransport transport;
    Tarvinox::Signal<Tarvinox::MessageSignalData> signal;
    discoverytest::TestDiscoInfo info;
    DiscoResponder responder;
};

// Reply members come out sorted by name, whatever order the request used: a request for classname,
// ip, mac, dhcp yields classname, dhcp, ip, mac. A reply port in a request on a connection changes
// nothing, and an empty list still gets an empty reply.
TEST_F(DiscoResponderTest, AConnectionIsAnsweredAtOnceWithWhatWasAskedFor) {
    struct Case {
        const char* request;
        const char* reply;
    };
    const Case cases[] = {
        {R"({"params":["classname","ip","mac","dhcp","port","path","name"]})",
         R"(@disco {"classname":"testclass","dhcp":"static","ip":"127.0.0.1","mac":"{00:1a:2b:3c:4d:5e}","name":"dev1","path":"","port":"4300"})"},
        {R"({"params":["guid","devicestate","firmwareversion","protocolversion","subnetmask","gateway"]})",
         R"(@disco {"devicestate":"Running","firmwareversion":"1.2.3","gateway":"127.0.0.254","guid":"0123456789abcdef0123456789abcdef","protocolversion":"1.0","subnetmask":"255.0.0.0"})"},
        {R"({"params":["path"],"replyport":"4200"})", R"(@disco {"path":""})"},
        {R"({"params":[]})", "@disco {}"},
    };
    for (const Case& c : cases) {
        // Forgets the previous case, so that index 0 below is this case's reply.
        transport.sent.clear();
        Receive(c.request, false, kTcp);
        ASSERT_EQ(transport.sent.size(), 1u) << c.request;
        EXPECT_EQ(transport.sent[0].connection, kTcp);
        EXPECT_EQ(transport.sent[0].bytes, std::string(c.reply) + "\n");
    }
    EXPECT_TRUE(transport.frames.empty());
    // Answering on a connection does not start the datagram timer.
    EXPECT_EQ(responder.ReplyTimer(), nullptr);
}

TEST_F(DiscoResponderTest, WithoutDiscoveryInformationItsFactsAreEmpty) {
    // This second responder listens to the same signal as the fixture's, so one request brings two
    // replies. The fixture's responder was attached first, which makes index 1 the bare one's. Its
    // own network information was not filled in either, so the ip is empty like the name.
    DiscoResponder bare(&transport, signal, nullptr);
    Receive(R"({"params":["name","ip"]})", false, kTcp);
    ASSERT_EQ(transport.sent.size(), 2u);
    EXPECT_EQ(transport.sent[1].bytes, "@disco {\"ip\":\"\",\"name\":\"\"}\n");
}

TEST_F(DiscoResponderTest, AReplyIsNotAnswered) {
    Receive(R"({"name":"other"})", true, kTcp);
    Receive(R"({"name":"other"})", true, kUdp, udp::endpoint(make_address("127.0.0.2"), 5000));
    EXPECT_TRUE(transport.sent.empty());
    EXPECT_TRUE(responder.Queue().empty());
}

TEST_F(DiscoResponderTest, ItsOwnRequestHeardBackIsNotAnswered) {
    // The endpoint the transport says it listens on; a request is taken for the device's own when
    // both sender address and port equal it.
    transport.started = {make_address("127.0.0.1"), 4300, make_address("255.0.0.0")};
    Receive(R"({"params":["name"]})", false, kUdp, udp::endpoint(make_address("127.0.0.1"), 4300));
    EXPECT_TRUE(responder.Queue().empty());
    Receive(R"({"params":["name"]})", false, kUdp, udp::endpoint(make_address("127.0.0.1"), 4301));
    EXPECT_EQ(responder.Queue().size(), 1u) << "another port is another device";
}

// The limits are tested on both sides: 1024 and 65535 are taken, while 1023 and 70000 fall back to
// 4197. Text that a lenient number parser would accept also falls back: a sign, a hexadecimal
// prefix, or a leading zero as in 042000, although 42000 would be in range.
TEST_F(DiscoResponderTest, TheReplyPortIsADecimalPortAbove1023ElseTheDefault) {
    struct Case {
        const char* replyPort;  // null: none
        uint16_t port;
    };
    const Case cases[] = {{nullptr, 4197}, {"4200", 4200}, {"1024", 1024}, {"65535", 65535}, {"0", 4197},
                          {"80", 4197},    {"1023", 4197}, {"abc", 4197},   {"70000", 4197}, {"0x1066", 4197},
                          {"", 4197},      {"+4200", 4197}, {"042000", 4197}};
    for (const Case& c : cases) {
        Tarvinox::Disco request;
        request.SetParameter("name", "name");
        if (c.replyPort != nullptr) request.SetParameter("replyport", c.replyPort);
        EXPECT_EQ(DiscoResponder::ReplyPortOf(request), c.port) << (c.replyPort ? c.replyPort : "(none)");
    }
}

// The first request names reply port 5000. The second names none, so its answer goes to 4197 and
// not to its source port 6000. The first reply waits a random delay below 200 ms, later ones 10
// ms.
TEST_F(DiscoResponderTest, DatagramsAreAnsweredToTheSenderOnTheReplyPortPacedByTheTimer) {
    const udp::endpoint first(make_address("127.0.0.2"), 5000);
    const udp::endpoint second(make_address("127.0.0.3"), 6000);
    Receive(R"({"params":["name","guid"],"replyport":"5000"})", false, kUdp, first);
    Receive(R"({"params":["name"]})", false, kUdp, second);
    EXPECT_TRUE(transport.sent.empty());
    ASSERT_EQ(responder.Queue().size(), 2u);
    ASSERT_NE(responder.ReplyTimer(), nullptr);
    EXPECT_GE(responder.LastDelayMS(), 0);
    EXPECT_LT(responder.LastDelayMS(), 200);

    Fire();
    ASSERT_EQ(transport.frames.size(), 1u);
    EXPECT_EQ(transport.frames[0].bytes,
              "@disco {\"guid\":\"0123456789abcdef0123456789abcdef\",\"name\":\"dev1\"}\n");
    EXPECT_EQ(transport.frames[0].to, make_address("127.0.0.2"));
    EXPECT_EQ(transport.frames[0].port, 5000);
    EXPECT_EQ(responder.LastDelayMS(), 10);

    Fire();
    ASSERT_EQ(transport.frames.size(), 2u);
    EXPECT_EQ(transport.frames[1].bytes, "@disco {\"name\":\"dev1\"}\n");
    EXPECT_EQ(transport.frames[1].to, make_address("127.0.0.3"));
    EXPECT_EQ(transport.frames[1].port, 4197);
    // The timer is armed again although the queue is now empty; it takes one more firing to notice
    // that and release it.
    EXPECT_EQ(responder.LastDelayMS(), 10);

    // An empty queue releases the timer; the next request waits a new random delay.
    Fire();
    EXPECT_EQ(transport.frames.size(), 2u);
    EXPECT_EQ(responder.ReplyTimer(), nullptr);
    Receive(R"({"params":["name"]})", false, kUdp, first);
    ASSERT_NE(responder.ReplyTimer(), nullptr);
    EXPECT_GE(responder.LastDelayMS(), 0);
    EXPECT_LT(responder.LastDelayMS(), 200);
}

TEST_F(DiscoResponderTest, TheQueueHoldsOneEntryPerSenderAndAtMost64) {
    // A network of askers answered before, whose budget holds every reply the queue may.
    ASSERT_TRUE(protocoltest::SettleNetworks(transport.budget, {make_address("10.0.0.1")},
                                             Tarvinox::ReplyBudget::Clock::now()));
    const udp::endpoint sender(make_address("127.0.0.2"), 5000);
    Receive(R"({"params":["name"]})", false, kUdp, sender);
    Receive(R"({"params":["name","guid"]})", false, kUdp, sender);
    // A second request from the same address and port adds no entry.
    ASSERT_EQ(responder.Queue().size(), 1u);
    // The same address from another port is another sender.
    Receive(R"({"params":["name"]})", false, kUdp, udp::endpoint(make_address("127.0.0.2"), 5001));
    EXPECT_EQ(responder.Queue().size(), 2u);
    // A hundred senders of one network, each within the few answers of its own budget.
    for (unsigned i = 0; i < 100; ++i) {
        Receive(R"({"params":["name"]})", false, kUdp,
                udp::endpoint(make_address("10.0.0." + std::to_string(1 + i)), 2000 + i));
    }
    // Two entries were queued before the loop, so 62 of its hundred senders fit before the limit
    // of 64.
    EXPECT_EQ(responder.Queue().size(), DiscoResponder::kMaxQueued);
    // One firing more than there are entries: the last finds the queue empty and releases the
    // timer. Firing again after that would dereference a null timer.
    for (std::size_t i = 0; i < DiscoResponder::kMaxQueued + 1; ++i) Fire();
    EXPECT_EQ(transport.frames.size(), DiscoResponder::kMaxQueued);
    EXPECT_EQ(transport.frames[0].port, 4197);
}

TEST_F(DiscoResponderTest, DatagramRepliesStayWithinTheBudgetOfTheirDestination) {
    // From a hundred ports of one address (one destination), and from a hundred addresses
    // of one IPv6 /64: each destination gets its burst; another address gets its own.
    // A moment apart, so that the ceiling of all destinations holds both bursts.
    for (unsigned i = 0; i < 100; ++i) {
        Receive(R"({"params":["name"]})", false, kUdp, udp::endpoint(make_address("10.0.0.1"), 2000 + i));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    for (unsigned i = 0; i < 100; ++i) {
        Receive(R"({"params":["name"]})", false, kUdp,
                udp::endpoint(make_address("fd00:1::" + std::to_string(i + 1)), 4197));
    }
    Receive(R"({"params":["name"]})", false, kUdp, udp::endpoint(make_address("10.0.0.2"), 4197));
    EXPECT_EQ(responder.Queue().size(), 2 * static_cast<std::size_t>(Tarvinox::ReplyBudget::kBurstAnswers) + 1);
    EXPECT_EQ(responder.Queue().back().destination.address(), make_address("10.0.0.2"));
}

TEST_F(DiscoResponderTest, AnIpv6SenderIsAnsweredWithItsScope) {
    // A link-local address is ambiguous without its scope, so the `%1` must survive from sender to
    // destination.
    const udp::endpoint sender(make_address("fe80::2%1"), 5000);
    Receive(R"({"params":["name"],"replyport":"4200"})", false, kUdp, sender);
    Fire();
    ASSERT_EQ(transport.frames.size(), 1u);
    EXPECT_EQ(transport.frames[0].to, make_address("fe80::2%1"));
    EXPECT_EQ(transport.frames[0].port, 4200);
}

}  // namespace
