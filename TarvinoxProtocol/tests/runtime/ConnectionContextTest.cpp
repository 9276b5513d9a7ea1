// The runtime's connection contexts on a fake transport: connection events, the
// activity observer, disco replies, peer connections by uuid, and what a close leaves.
#include <gtest/gtest.h>

#include <boost/uuid/uuid_io.hpp>

#include <cstdio>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "CommandQueue.h"
#include "CommandQueueConnectionInfo.h"
#include "ConsoleLogCapture.h"
#include "Disco.h"
#include "FakeTransport.h"
#include "JSONStorage.h"
#include "MessageSignalData.h"
#include "ParseGuid.h"
#include "RunTarvinox.h"
#include "ShortParameter.h"

namespace {

using dispatchertest::FakeTransport;
using protocoltest::RecordingTransport;
using Tarvinox::CommandQueue;
using Tarvinox::ConnectionContext;
using Tarvinox::ConnectionHandle;
using Tarvinox::RunTarvinox;
typedef Tarvinox::IOstrelSignals::ConnectionResult ConnectionResult;

// Made-up handles that are never dereferenced. Their values matter only because SpillContextInfo
// prints them, so 0x1000 appears as such in the expected texts.
void* const kTcp = reinterpret_cast<void*>(0x1000);
void* const kOtherTcp = reinterpret_cast<void*>(0x2000);
void* const kUdp = reinterpret_cast<void*>(0x3000);
// The handle the fake transport gives for its first Connect, printed as 0x70000 in the expected
// texts.
const ConnectionHandle kFirstConnect = reinterpret_cast<ConnectionHandle>(RecordingTransport::kFirstConnectHandle);

const char* const kPeer = "01234567-89ab-cdef-0123-456789abcdef";
const char* const kOtherPeer = "fedcba98-7654-3210-fedc-ba9876543210";
/// What SpillContextInfo gives without any connection.
const char* const kNothing = "----------\n----------\n";

// Uses EXPECT_TRUE because the ASSERT macros of gtest need a function that returns void. A text
// that does not parse still fails the test and is shown in the message.
boost::uuids::uuid Uuid(const char* text) {
    boost::uuids::uuid uuid;
    EXPECT_TRUE(Tarvinox::ParseGuid(text, uuid)) << text;
    return uuid;
}

/// A reply "@disco" with the given parameters, in order.
std::unique_ptr<Tarvinox::Disco> DiscoReply(const std::vector<std::pair<const char*, const char*>>& parameters) {
    auto disco = std::make_unique<Tarvinox::Disco>();
    // The reply flag decides what the runtime does with the message: a reply can release the next
    // queued command, a command does not.
    disco->SetIsReply(true);
    for (const auto& parameter : parameters) disco->SetParameter(parameter.first, parameter.second);
    return disco;
}

/// The texts of the log lines in a console capture, one a line, without their stamps.
std::string Lines(const std::string& captured) {
    // A log line starts with a carriage return and two numeric stamps, then the text up to the
    // line feed, then perhaps a ":" prompt. Group 1 is the text, so "\r1.5 12:30 invalid uuid
    // string\n:" gives "invalid uuid string". Whatever does not match is skipped by the iterator.
    static const std::regex line("\r[0-9.]+ [0-9:.]+ ([^\n]*)\n:?");
    std::string texts;
    for (std::sregex_iterator match(captured.begin(), captured.end(), line), end; match != end; ++match) {
        texts += (*match)[1].str() + "\n";
    }
    return texts;
}

std::vector<uint8_t> Bytes(const std::string& text) {
    return std::vector<uint8_t>(text.begin(), text.end());
}

class ConnectionContextTest : public testing::Test {
protected:
    // This is a static setting, shared by all queues. SetUp runs after the fixture's members are
    // built, so the runtime already exists when it is written.
    void SetUp() override { CommandQueue::_faderUpdateIntervalMS = 0; }

    /// Raises a connection event on the transport's signal, as the transport does.
    void Event(ConnectionHandle connection, bool connected) {
        // Only these three fields are set. The fixed time 1000 lets a test see that the record
        // took its time from the event, and the remote address stays at its default.
        ConnectionResult result;
        result.connection = connection;
        result.isConnected = connected;
        result.eventTime = 1000;
        runtime.SignalRaised(result);
    }
    /// The runtime observes one received message.
    void Observe(ConnectionHandle connection, Tarvinox::Message& message, bool reliable = true) {
        // Each call builds a new payload and therefore a newer message id, even for the same
        // message object. A test that needs one id twice must build the payload itself and raise
        // it twice. The text "line" is only a filler, as the message is passed already parsed.
        Tarvinox::MessageSignalData data(connection, reliable, "line", &message, nullptr);
        runtime.SignalRaised(data);
    }

    // The order of these members matters: the runtime takes the addresses of the transport and the
    // storage, so they must be built before it and destroyed after it.
    FakeTransport transport;
    Tarvinox::JSONStorage storage{nullptr, "{}"};
    RunTarvinox runtime{&transport, &storage, nullptr, nullptr, nullptr};
};

TEST_F(ConnectionContextTest, AnAcceptedConnectionGetsARecordTheServicesRead) {
    // An unknown handle gives a reference to the one shared Empty context. The tests therefore
    // compare addresses, not contents, to tell whether a record exists.
    EXPECT_EQ(&runtime.GetConnectionContext(kTcp), &ConnectionContext::Empty);
    // The program's callback sees the event before the runtime records it.
    std::vector<bool> knownInCallback;
    runtime.SetConnectionCallback([&](ConnectionResult& result) {
        knownInCallback.push_back(&runtime.GetConnectionContext(result.connection) != &ConnectionContext::Empty);
    });
    Event(kTcp, true);
    Event(kOtherTcp, true);
    ASSERT_EQ(knownInCallback, (std::vector<bool>{false, false}));

    const ConnectionContext& context = runtime.GetConnectionContext(kTcp);
    ASSERT_NE(&context, &ConnectionContext::Empty);
    EXPECT_EQ(context.Connection.connection, kTcp);
    EXPECT_TRUE(context.Connection.isConnected);
    EXPECT_FALSE(context.Connection.isClient);
    EXPECT_EQ(context.Connection.eventTime, 1000);
    EXPECT_TRUE(context.Uuid.is_nil());
    // An accepted connection starts with no pending action, written as -1, and with
    // acknowledgement required. Both are defaults, since the event carries neither.
    EXPECT_EQ(context.PendingAction, -1);
    EXPECT_TRUE(context.IsAckRequired);
    EXPECT_EQ(&runtime.GetConnectionByHandle(kTcp), &context);

    // This returns copies in a vector, so the entries are compared by handle and not by address.
    const std::vector<ConnectionContext> all = runtime.GetOstrelRemoteInfo();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].Connection.connection, kTcp);
    EXPECT_EQ(all[1].Connection.connection, kOtherTcp);

    EXPECT_TRUE(runtime.SetIsAckRequired(kTcp, false));
    EXPECT_FALSE(runtime.GetIsAckRequired(kTcp));
    EXPECT_TRUE(runtime.GetIsAckRequired(kOtherTcp));
    // A handle without a record cannot be set, and it reads as false, although true is the default
    // of a known connection. A false from GetIsAckRequired can thus mean either "switched off" or
    // "unknown".
    EXPECT_FALSE(runtime.SetIsAckRequired(kUdp, true));
    EXPECT_FALSE(runtime.GetIsAckRequired(kUdp));
}

TEST_F(ConnectionContextTest, ADatagramsMessageChangesNothingButTheDebugLine) {
    Event(kTcp, true);
    const std::string before = runtime.SpillContextInfo();
    // Level 7 lets the debug line through. The tests that capture at level 2 do not get it, which
    // is why they can expect an empty log for a reply that is taken.
    sturmetest::ConsoleLogCapture log(7);
    // The reply is complete and readable, so it would change a context if it came over a known
    // reliable connection. Here the handle has no record and the payload is marked as not
    // reliable.
    const auto reply = DiscoReply({{"guid", kPeer}, {"ip", "10.0.0.9"}, {"port", "4197"},
                                        {"subnetmask", "255.0.0.0"}, {"gateway", "10.0.0.1"}, {"dhcp", "dhcp"}});
    Observe(kUdp, *reply, false);
    EXPECT_EQ(Lines(log.Text()), "TQD200I Command found (disco)\n");
    EXPECT_EQ(runtime.SpillContextInfo(), before);
    EXPECT_EQ(&runtime.GetConnectionContext(kUdp), &ConnectionContext::Empty);
}

TEST_F(ConnectionContextTest, ANewerReplyReleasesTheNextCommandOnce) {
    Event(kTcp, true);
    // Only the first command goes out at once. The other two wait in the queue, and each needs a
    // reply with a newer id to be released.
    for (const char* line : {"one\n", "two\n", "three\n"}) runtime.SendReadyCommand(kTcp, Bytes(line), nullptr);
    ASSERT_EQ(transport.SentTo(kTcp), "one\n");

    Tarvinox::Disco command;  // a command, not a reply: nothing goes
    Observe(kTcp, command);
    EXPECT_EQ(transport.SentTo(kTcp), "one\n");

    // One reply seen through two signals: no payload is made in between, so its id is
    // the same the second time and only one command goes.
    const auto reply = DiscoReply({});
    Tarvinox::MessageSignalData data(kTcp, true, "@disco {}", reply.get(), nullptr);
    runtime.SignalRaised(data);
    EXPECT_EQ(transport.SentTo(kTcp), "one\ntwo\n");
    runtime.SignalRaised(data);
    EXPECT_EQ(transport.SentTo(kTcp), "one\ntwo\n");
    // The context keeps the id of the last message as a double, hence the cast. A payload whose id
    // equals this one releases nothing.
    EXPECT_EQ(runtime.GetConnectionContext(kTcp).Connection.lastMessageId, static_cast<double>(data.GetMessageID()));

    Observe(kTcp, *reply);  // a new payload: a newer id
    EXPECT_EQ(transport.SentTo(kTcp), "one\ntwo\nthree\n");
    Event(kTcp, false);
}

TEST_F(ConnectionContextTest, ADiscoReplyGivesThePeersUuidInEveryForm) {
    struct Case {
        const char* guid;
        bool taken;
    };
    // Taken are 32 hexadecimal digits in either case, plain or with hyphens in the usual
    // 8-4-4-4-12 groups, and the hyphenated form in a pair of braces. A missing digit, an unclosed
    // brace, hyphens in other places and an empty text are refused.
    const Case cases[] = {
        {"{01234567-89ab-cdef-0123-456789abcdef}", true},
        {"0123456789ABCDEF0123456789ABCDEF", true},
        {"01234567-89AB-cdef-0123-456789ABCDEF", true},
        {"0123456789abcdef0123456789abcde", false},  // 31 digits
        {"{01234567-89ab-cdef-0123-456789abcdef", false},
        {"0123-4567-89ab-cdef-0123-456789abcdef", false},
        {"", false},
    };
    for (const Case& c : cases) {
        // Each case opens its own connection and closes it at the end of the loop, so a uuid taken
        // in one case cannot make the next one pass.
        Event(kTcp, true);
        sturmetest::ConsoleLogCapture log(2);
        const auto reply = DiscoReply({{"guid", c.guid}, {"ip", "10.0.0.9"}, {"port", "4301"},
                                            {"subnetmask", "255.0.0.0"}, {"gateway", "10.0.0.1"}, {"dhcp", "dhcp"}});
        Observe(kTcp, *reply);
        const ConnectionContext& context = runtime.GetConnectionContext(kTcp);
        if (c.taken) {
            EXPECT_EQ(Lines(log.Text()), "") << c.guid;
            EXPECT_EQ(boost::uuids::to_string(context.Uuid), kPeer) << c.guid;
            EXPECT_EQ(context.Connection.peerInfo.GetIPAddressStr(), "10.0.0.9") << c.guid;
            // The text has three parts. First comes a line per connection with handle, uuid, peer
            // address and "connected/client". Then, between the rules, come the user contexts with
            // the handles that belong to each uuid, and last the uuid found for each of those
            // handles. An accepted connection that is up reads "true/false".
            EXPECT_EQ(runtime.SpillContextInfo(),
                      "0x1000 01234567-89ab-cdef-0123-456789abcdef 10.0.0.9 true/false\n----------\n"
                      "01234567-89ab-cdef-0123-456789abcdef: 0x1000\n----------\n"
                      "0x1000 01234567-89ab-cdef-0123-456789abcdef\n")
                << c.guid;
        } else {
            EXPECT_EQ(Lines(log.Text()), "invalid uuid string\n") << c.guid;
            EXPECT_TRUE(context.Uuid.is_nil()) << c.guid;
            EXPECT_EQ(context.Connection.peerInfo.GetIPAddressStr(), "") << c.guid;
            // The two spaces before "true/false" stand around the empty peer address. With a nil
            // uuid the connection has no user context, so the other two parts stay empty.
            EXPECT_EQ(runtime.SpillContextInfo(), "0x1000 00000000-0000-0000-0000-000000000000  true/false\n"
                                                  "----------\n----------\n")
                << c.guid;
        }
        Event(kTcp, false);
        EXPECT_EQ(runtime.SpillContextInfo(), kNothing);
    }
}

TEST_F(ConnectionContextTest, ThePeersEndpointNeedsAllFiveFieldsAndTakesThoseThatRead) {
    // The longest texts an address and a port may be: a scope of 15 interface-name
    // characters, five digits.
    const std::string longestAddress = "fe80:0000:0000:0000:0000:0000:0000:0009%eth0.100-ab_cde";
    // The leading zero makes the port five digits long, and it still reads as the number 4301.
    const std::string longestPort = "04301";
    // The prefix "fe80::9%" has 8 characters, so the whole text is exactly kMaxShortText long. It
    // is still short enough to be looked at, and it fails only because its scope names no
    // interface.
    const std::string scopeOfNoInterface = "fe80::9%" + std::string(Tarvinox::kMaxShortText - 8, '1');
    // The same limit for the port: 4 digits and kMaxShortText - 4 more characters. The digits at
    // the start must not be taken as a port by themselves.
    const std::string portAndMore = "4301" + std::string(Tarvinox::kMaxShortText - 4, 'x');
    // This and the next text are far beyond the limit, so they count as absent. As all five fields
    // are needed, one of them is enough to drop the whole endpoint without a log line.
    const std::string overLongAddress = "fe80::9%" + std::string(1000 * 1000, '1');
    const std::string overLongPort = "4301" + std::string(1000 * 1000, 'x');
    struct Case {
        const char* name;
        // The pairs hold bare pointers, some of them into the strings above. Those strings must
        // stay alive and unchanged for as long as the table is used.
        std::vector<std::pair<const char*, const char*>> parameters;
        const char* ip;
        uint16_t port;
        const char* subnetMask;
        const char* gateway;
        bool dhcp;
        const char* log;
    };
    // Two kinds of failure are told apart. A field that is missing or over-long drops the whole
    // endpoint silently, while a field that is present but does not read is logged and left at its
    // default, and the others are still taken. The dhcp text is compared without regard to case,
    // and "static" reads as false.
    const Case cases[] = {
        {"all five",
         {{"ip", "10.0.0.9"}, {"port", "4301"}, {"subnetmask", "255.0.0.0"}, {"gateway", "10.0.0.1"}, {"dhcp", "DHCP"}},
         "10.0.0.9", 4301, "255.0.0.0", "10.0.0.1", true, ""},
        {"no dhcp",
         {{"ip", "10.0.0.9"}, {"port", "4301"}, {"subnetmask", "255.0.0.0"}, {"gateway", "10.0.0.1"}},
         "", 0, "", "", false, ""},
        {"static",
         {{"ip", "10.0.0.9"}, {"port", "4301"}, {"subnetmask", "255.0.0.0"}, {"gateway", "10.0.0.1"},
          {"dhcp", "static"}},
         "10.0.0.9", 4301, "255.0.0.0", "10.0.0.1", false, ""},
        {"a port and a mask that do not read",
         {{"ip", "10.0.0.9"}, {"port", "port"}, {"subnetmask", "ff"}, {"gateway", "10.0.0.1"}, {"dhcp", "dhcp"}},
         "10.0.0.9", 0, "", "10.0.0.1", true,
         "Disco reply: value not taken (port)\nDisco reply: value not taken (subnetmask)\n"},
        // The connection keeps the address and port texts for its life: the longest that
        // read are kept whole, an over-long one reads as none.
        {"the longest address and port",
         {{"ip", longestAddress.c_str()}, {"port", longestPort.c_str()}, {"subnetmask", "255.0.0.0"},
          {"gateway", "10.0.0.1"}, {"dhcp", "dhcp"}},
         longestAddress.c_str(), 4301, "255.0.0.0", "10.0.0.1", true, ""},
        // Neither is what it claims to be.
        {"an address whose scope names no interface, a port with more after its digits",
         {{"ip", scopeOfNoInterface.c_str()}, {"port", portAndMore.c_str()}, {"subnetmask", "255.0.0.0"},
          {"gateway", "10.0.0.1"}, {"dhcp", "dhcp"}},
         "", 0, "255.0.0.0", "10.0.0.1", true,
         "Error while setting IP (Invalid argument)\nDisco reply: value not taken (ip)\n"
         "Disco reply: value not taken (port)\n"},
        {"an over-long address",
         {{"ip", overLongAddress.c_str()}, {"port", "4301"}, {"subnetmask", "255.0.0.0"}, {"gateway", "10.0.0.1"},
          {"dhcp", "dhcp"}},
         "", 0, "", "", false, ""},
        {"an over-long port",
         {{"ip", "10.0.0.9"}, {"port", overLongPort.c_str()}, {"subnetmask", "255.0.0.0"}, {"gateway", "10.0.0.1"},
          {"dhcp", "dhcp"}},
         "", 0, "", "", false, ""},
    };
    for (const Case& c : cases) {
        Event(kTcp, true);
        sturmetest::ConsoleLogCapture log(2);
        const auto reply = DiscoReply(c.parameters);
        Observe(kTcp, *reply);
        EXPECT_EQ(Lines(log.Text()), c.log) << c.name;
        // This refers into the runtime's own record, which goes away with the down event at the
        // end of the loop, so every check on it has to come before that.
        const Tarvinox::NetworkInfo& peer = runtime.GetConnectionContext(kTcp).Connection.peerInfo;
        EXPECT_EQ(peer.GetIPAddressStr(), c.ip) << c.name;
        EXPECT_EQ(peer._port, c.port) << c.name;
        EXPECT_EQ(peer._subnetMaskText, c.subnetMask) << c.name;
        EXPECT_EQ(peer._gatewayText, c.gateway) << c.name;
        EXPECT_EQ(peer._dhcpEnabled, c.dhcp) << c.name;
        // None of these replies names a guid, so the uuid stays nil even where the endpoint was
        // taken.
        EXPECT_TRUE(runtime.GetConnectionContext(kTcp).Uuid.is_nil()) << c.name;
        Event(kTcp, false);
    }
}

TEST_F(ConnectionContextTest, MakeConnectionReadsThePortAndRecordsAClientContext) {
    struct Case {
        const char* port;
        uint16_t connected;
    };
    // A port that is zero, empty, not a number or above 65535 falls back to 4197. So 70000 gives
    // 4197 and not 4464, which is what it would be if cut to 16 bits. A leading blank is skipped,
    // so " 80" is 80.
    const Case cases[] = {{"4301", 4301}, {"0", 4197}, {"port", 4197}, {"70000", 4197}, {"", 4197}, {" 80", 80}};
    for (const Case& c : cases) {
        // The third argument becomes the dhcp flag of the peer, and the last one, 3, is kept in
        // the context as its pending action.
        const ConnectionHandle handle =
            runtime.MakeConnection(Uuid(kPeer), true, "127.0.0.2", c.port, "255.0.0.0", "127.0.0.1", 3);
        // Stops the test before back() is called on an empty vector.
        ASSERT_FALSE(transport.connects.empty());
        EXPECT_EQ(transport.connects.back().host, "127.0.0.2");
        EXPECT_EQ(transport.connects.back().port, c.connected) << c.port;
        ASSERT_EQ(handle, transport.connects.back().handle);
        const ConnectionContext& context = runtime.GetConnectionContext(handle);
        EXPECT_TRUE(context.Connection.isClient);
        // The record exists as soon as the transport has given a handle, but it counts as
        // connected only after the up event.
        EXPECT_FALSE(context.Connection.isConnected);
        EXPECT_EQ(context.PendingAction, 3);
        EXPECT_EQ(context.Connection.peerInfo._port, c.connected);
        EXPECT_EQ(context.Connection.peerInfo._subnetMaskText, "255.0.0.0");
        EXPECT_TRUE(context.Connection.peerInfo._dhcpEnabled);
        EXPECT_EQ(boost::uuids::to_string(context.Uuid), kPeer);
        // A client connection is found by its uuid before it is up, and the lookup gives the same
        // record as the lookup by handle, not a copy.
        EXPECT_EQ(&runtime.GetConnectionByUuid(Uuid(kPeer)), &context);
        // A down event for a connection that never came up also removes its record, which leaves
        // the peer free for the next case.
        Event(handle, false);
        EXPECT_EQ(runtime.SpillContextInfo(), kNothing) << c.port;
    }
}

TEST_F(ConnectionContextTest, TheConnectionsUpEventCompletesTheClientContext) {
    const ConnectionHandle handle = runtime.MakeConnection(Uuid(kPeer), false, "127.0.0.2", "4301", nullptr, nullptr);
    ASSERT_EQ(handle, kFirstConnect);
    // Without the last argument the pending action is -1, as for an accepted connection. Null is
    // accepted for the mask and the gateway.
    EXPECT_EQ(runtime.GetConnectionContext(handle).PendingAction, -1);
    // Built by hand because Event sets no remote address. The client flag and the time are left
    // alone here, yet the record must remain a client one and have a time that is not zero.
    ConnectionResult up;
    up.connection = handle;
    up.isConnected = true;
    ASSERT_TRUE(up.remoteInfo.SetIPAddress(std::string("127.0.0.3")));
    runtime.SignalRaised(up);
    const ConnectionContext& context = runtime.GetConnectionContext(handle);
    EXPECT_TRUE(context.Connection.isConnected);
    EXPECT_TRUE(context.Connection.isClient);
    // The two addresses are kept apart: peerInfo holds the address that was asked for, remoteInfo
    // the one the up event reported. The event must not overwrite the first.
    EXPECT_EQ(context.Connection.peerInfo.GetIPAddressStr(), "127.0.0.2");
    EXPECT_EQ(context.Connection.remoteInfo.GetIPAddressStr(), "127.0.0.3");
    EXPECT_NE(context.Connection.eventTime, 0);
    EXPECT_EQ(runtime.SpillContextInfo(),
              "0x70000 01234567-89ab-cdef-0123-456789abcdef 127.0.0.2 true/true\n----------\n"
              "01234567-89ab-cdef-0123-456789abcdef: 0x70000\n----------\n"
              "0x70000 01234567-89ab-cdef-0123-456789abcdef\n");

    // A second up event of an accepted connection changes nothing.
    Event(kTcp, true);
    // The flag serves as a marker: a record made anew by the second up event would have it back at
    // its default, true.
    runtime.SetIsAckRequired(kTcp, false);
    Event(kTcp, true);
    EXPECT_FALSE(runtime.GetIsAckRequired(kTcp));
}

TEST_F(ConnectionContextTest, MakeNewConnectionOpensOnlyWithoutAClientConnectionToThePeer) {
    sturmetest::ConsoleLogCapture log(3);
    // The mask and the gateway are absent here. Opening a connection does not need all five
    // fields, unlike taking an endpoint from a disco reply.
    const auto endpoint = DiscoReply({{"ip", "127.0.0.2"}, {"port", "4301"}, {"dhcp", "Dhcp"}});
    const ConnectionHandle first = runtime.MakeNewConnection(Uuid(kPeer), endpoint.get());
    ASSERT_EQ(first, kFirstConnect);
    EXPECT_TRUE(runtime.GetConnectionContext(first).Connection.peerInfo._dhcpEnabled);
    // The connection opened first is not up yet, but it already counts, so both forms of the call
    // give kNoConnection and the transport sees no second Connect.
    EXPECT_EQ(runtime.MakeNewConnection(Uuid(kPeer), endpoint.get()), Tarvinox::kNoConnection);
    EXPECT_EQ(runtime.MakeNewConnection(Uuid(kPeer), false, "127.0.0.2", "4301", nullptr, nullptr),
              Tarvinox::kNoConnection);
    EXPECT_EQ(transport.connects.size(), 1u);
    // One line for three calls: an attempt that is turned down writes none at this level.
    EXPECT_EQ(Lines(log.Text()), "TQ7940I MakeConnection IP Address (127.0.0.2)\n");

    // A peer known only through a connection it opened gets one from this side.
    Event(kTcp, true);
    const auto reply = DiscoReply({{"guid", kOtherPeer}});
    Observe(kTcp, *reply);
    // The accepted connection now carries this uuid, yet the lookup by uuid does not return it.
    // That is why MakeNewConnection goes on to open one.
    EXPECT_EQ(&runtime.GetConnectionByUuid(Uuid(kOtherPeer)), &ConnectionContext::Empty);
    const ConnectionHandle second = runtime.MakeNewConnection(Uuid(kOtherPeer), false, "127.0.0.4", "4301", "", "");
    EXPECT_NE(second, Tarvinox::kNoConnection);
    EXPECT_EQ(transport.connects.size(), 2u);
    EXPECT_EQ(&runtime.GetConnectionByUuid(Uuid(kOtherPeer)), &runtime.GetConnectionContext(second));
}

TEST_F(ConnectionContextTest, AConnectionThatCannotBeOpenedRecordsNothing) {
    // The transport is given to the runtime when it is built, so this case needs a runtime of its
    // own. The null handle means that the connection could not be started.
    class RefusingTransport : public FakeTransport {
    public:
        ConnectionHandle Connect(const char*, uint16_t) override { return nullptr; }
    } refusing;
    RunTarvinox refused(&refusing, &storage, nullptr, nullptr, nullptr);
    EXPECT_EQ(refused.MakeConnection(Uuid(kPeer), false, "::1", "4301", nullptr, nullptr), nullptr);
    EXPECT_EQ(refused.SpillContextInfo(), kNothing);

    // An address and a port are both required. A reply without either of them, a null reply and a
    // null address all end before the transport is asked, as the empty connects list shows.
    const auto noPort = DiscoReply({{"ip", "127.0.0.2"}});
    const auto noIp = DiscoReply({{"port", "4301"}});
    EXPECT_EQ(runtime.MakeConnection(Uuid(kPeer), noPort.get()), nullptr);
    EXPECT_EQ(runtime.MakeConnection(Uuid(kPeer), noIp.get()), nullptr);
    EXPECT_EQ(runtime.MakeConnection(Uuid(kPeer), nullptr), nullptr);
    EXPECT_EQ(runtime.MakeConnection(Uuid(kPeer), false, nullptr, "4301", nullptr, nullptr), nullptr);
    EXPECT_TRUE(transport.connects.empty());

    // The transport hands out a handle the runtime still knows.
    Event(kFirstConnect, true);
    // The accepted record made above has the very handle the fake transport will give next. The
    // new connection must then be given up with the old record unchanged: it does not become a
    // client one, and the uuid is not bound to it.
    const std::string before = runtime.SpillContextInfo();
    EXPECT_EQ(runtime.MakeConnection(Uuid(kPeer), false, "127.0.0.2", "4301", nullptr, nullptr), nullptr);
    EXPECT_EQ(runtime.SpillContextInfo(), before);
    EXPECT_FALSE(runtime.GetConnectionContext(kFirstConnect).Connection.isClient);
    EXPECT_EQ(&runtime.GetConnectionByUuid(Uuid(kPeer)), &ConnectionContext::Empty);
}

TEST_F(ConnectionContextTest, APeerThatChangesItsUuidLeavesItsFirstUserContext) {
    const ConnectionHandle handle = runtime.MakeConnection(Uuid(kPeer), false, "127.0.0.2", "4301", nullptr, nullptr);
    Event(handle, true);
    // The reply names a uuid other than the one the connection was opened for. The connection
    // moves to the new user context, and the first one goes because nothing is left in it.
    const auto reply = DiscoReply({{"guid", kOtherPeer}});
    Observe(handle, *reply);
    EXPECT_EQ(&runtime.GetConnectionByUuid(Uuid(kPeer)), &ConnectionContext::Empty);
    EXPECT_EQ(&runtime.GetConnectionByUuid(Uuid(kOtherPeer)), &runtime.GetConnectionContext(handle));
    EXPECT_EQ(runtime.SpillContextInfo(),
              "0x70000 fedcba98-7654-3210-fedc-ba9876543210 127.0.0.2 true/true\n----------\n"
              "fedcba98-7654-3210-fedc-ba9876543210: 0x70000\n----------\n"
              "0x70000 fedcba98-7654-3210-fedc-ba9876543210\n");
    // The first peer can be connected again.
    EXPECT_NE(runtime.MakeNewConnection(Uuid(kPeer), false, "127.0.0.2", "4301", nullptr, nullptr),
              Tarvinox::kNoConnection);
}

TEST_F(ConnectionContextTest, APeerNamingANewUuidInEveryReplyHoldsOneUserContext) {
    Event(kTcp, true);
    for (int i = 0; i < 1000; ++i) {
        // A uuid in text form has 36 characters, and one more is needed for the terminating zero.
        char guid[37];
        std::snprintf(guid, sizeof guid, "%08x-0000-0000-0000-000000000000", i);
        const auto reply = DiscoReply({{"guid", guid}});
        Observe(kTcp, *reply);
    }
    // The last pass has i = 999, which is 3e7 in hexadecimal. The 999 uuids before it must have
    // left no user context, or a peer could make the map grow with every reply.
    EXPECT_EQ(runtime.SpillContextInfo(),
              "0x1000 000003e7-0000-0000-0000-000000000000  true/false\n----------\n"
              "000003e7-0000-0000-0000-000000000000: 0x1000\n----------\n"
              "0x1000 000003e7-0000-0000-0000-000000000000\n");
    // A uuid that another connection already holds is not joined, and the last one is left.
    Event(kOtherTcp, true);
    const auto other = DiscoReply({{"guid", kOtherPeer}});
    Observe(kOtherTcp, *other);
    // The first connection now names the uuid held by the second one. Its own line shows the new
    // uuid, but only 0x2000 is listed under it, and the context of 000003e7 is gone.
    Observe(kTcp, *other);
    EXPECT_EQ(runtime.SpillContextInfo(),
              "0x1000 fedcba98-7654-3210-fedc-ba9876543210  true/false\n"
              "0x2000 fedcba98-7654-3210-fedc-ba9876543210  true/false\n----------\n"
              "fedcba98-7654-3210-fedc-ba9876543210: 0x2000\n----------\n"
              "0x2000 fedcba98-7654-3210-fedc-ba9876543210\n");
    // Close goes through the transport, where Event calls the runtime directly, so this also shows
    // that the runtime listens to the transport's signal.
    transport.Close(kOtherTcp);
    transport.Close(kTcp);
    EXPECT_EQ(runtime.SpillContextInfo(), kNothing);
}

TEST_F(ConnectionContextTest, ThePeersUserContextGoesWithItsLastConnection) {
    const ConnectionHandle first = runtime.MakeConnection(Uuid(kPeer), false, "127.0.0.2", "4301", nullptr, nullptr);
    // MakeConnection opens a second connection to the same peer, which MakeNewConnection would
    // refuse.
    const ConnectionHandle second = runtime.MakeConnection(Uuid(kPeer), false, "127.0.0.2", "4302", nullptr, nullptr);
    Event(first, true);
    Event(second, true);
    // With two client connections the lookup gives the one opened first. When that one ends, the
    // other takes its place, and the uuid is forgotten only after the last.
    EXPECT_EQ(&runtime.GetConnectionByUuid(Uuid(kPeer)), &runtime.GetConnectionContext(first));
    Event(first, false);
    EXPECT_EQ(&runtime.GetConnectionByUuid(Uuid(kPeer)), &runtime.GetConnectionContext(second));
    // A refused connection ends as a closed one does.
    Event(second, false);
    EXPECT_EQ(&runtime.GetConnectionByUuid(Uuid(kPeer)), &ConnectionContext::Empty);
    EXPECT_EQ(runtime.SpillContextInfo(), kNothing);
}

TEST_F(ConnectionContextTest, AClosedConnectionLeavesNothingBehind) {
    // A connection that this side opened, that has queued commands, and whose peer has
    // named two uuids.
    const ConnectionHandle handle = runtime.MakeConnection(Uuid(kPeer), false, "127.0.0.2", "4301", nullptr, nullptr);
    Event(handle, true);
    const auto reply = DiscoReply({{"guid", kOtherPeer}});
    Observe(handle, *reply);
    runtime.SendReadyCommand(handle, Bytes("one\n"), nullptr);
    runtime.SendReadyCommand(handle, Bytes("two\n"), nullptr);
    // Makes sure that the queue really has a record for this handle, so that the count of zero
    // after the close means it was removed.
    ASSERT_EQ(CommandQueue::_connectionInfo.count(handle), 1u);
    // ... and an accepted one of a peer already known.
    Event(kTcp, true);
    const auto known = DiscoReply({{"guid", kOtherPeer}});
    Observe(kTcp, *known);

    // Closed through the transport and not with Event, because the queue's record must go as well
    // as the runtime's contexts.
    transport.Close(handle);
    transport.Close(kTcp);
    EXPECT_EQ(runtime.SpillContextInfo(), kNothing);
    EXPECT_EQ(CommandQueue::_connectionInfo.count(handle), 0u);
    EXPECT_EQ(&runtime.GetConnectionByUuid(Uuid(kOtherPeer)), &ConnectionContext::Empty);
    // A close of a handle without a record is harmless.
    transport.Close(kUdp);
    EXPECT_EQ(runtime.SpillContextInfo(), kNothing);
}

TEST_F(ConnectionContextTest, AMessageOnAConnectionNotYetUpCountsItsIdButNoActivity) {
    // No up event follows, so the context exists but is not connected during the whole test.
    const ConnectionHandle handle = runtime.MakeConnection(Uuid(kPeer), false, "127.0.0.2", "4301", nullptr, nullptr);
    const time_t before = runtime.GetConnectionContext(handle).Connection.eventTime;
    const auto reply = DiscoReply({{"guid", kOtherPeer}});
    Tarvinox::MessageSignalData data(handle, true, "@disco {}", reply.get(), nullptr);
    runtime.SignalRaised(data);
    const ConnectionContext& context = runtime.GetConnectionContext(handle);
    // The id is recorded even before the connection is up, so that the same payload would not
    // count as newer later on. The time of the last activity stays as it was.
    EXPECT_EQ(context.Connection.lastMessageId, static_cast<double>(data.GetMessageID()));
    EXPECT_EQ(context.Connection.eventTime, before);
    EXPECT_EQ(boost::uuids::to_string(context.Uuid), kPeer);  // no disco processing yet
}

}  // namespace
