// The default discovery hooks behind the discovery service, on the recording fake
// transport: what a device answers over UDP by role, its device list and connections, and
// the "discovered" listing.
#include <gtest/gtest.h>

#include <boost/asio/ip/address.hpp>
#include <boost/asio/ip/udp.hpp>
#include <boost/uuid/uuid.hpp>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "AbortingDriver.h"
#include "Bye.h"
#include "ConsoleLogCapture.h"
#include "Disco.h"
#include "DiscoveryConnections.h"
#include "DiscoveryEvents.h"
#include "DiscoveryService.h"
#include "Getconfig.h"
#include "Goodbye.h"
#include "Hello.h"
#include "Identify.h"
#include "JSONStorage.h"
#include "ListCommandDiscovered.h"
#include "ListDiscovered.h"
#include "Locate.h"
#include "MessageForwardInfo.h"
#include "MessageSignalData.h"
#include "OwnEndpoint.h"
#include "Probe.h"
#include "RecordingTransport.h"
#include "ReplyBudget.h"
#include "RunTarvinox.h"
#include "SendDiscoMsg.h"
#include "Setconfig.h"
#include "TestDiscoInfo.h"

namespace {

using boost::asio::ip::make_address;
using boost::asio::ip::udp;
using Tarvinox::ConnectionHandle;
using Tarvinox::DiscoveryService;

// Made-up handles used as identities. The fixture's transport treats kUdp as the datagram socket
// and any other handle as a reliable connection.
ConnectionHandle const kTcp = reinterpret_cast<ConnectionHandle>(0x1000);
ConnectionHandle const kUdp = reinterpret_cast<ConnectionHandle>(0x3000);
const udp::endpoint kPeer(make_address("127.0.0.2"), 4300);

// The device folder that getconfig reads and setconfig writes. The node is marked `ro`, yet the
// setconfig test expects it to change, so that mark does not stop the hooks. There is no
// `location` entry, which another case uses to make a write fail.
const char* const kModel = R"({"configuration": {".type": "obj", "device": {".type": "obj",
    "classname": {".type": "param", ".value": "testclass"},
    "name": {".type": "param", ".value": "dev1"},
    "node": {".type": "param", ".access": "ro", ".value": "500"}}}})";

/// A driver that only hands out the discovery service.
class Driver : public protocoltest::AbortingDriver {
public:
    Tarvinox::IDiscoveryService* GetDiscoveryService() override { return discovery; }
    // Not owned, and exchangeable: one test points it at a service of its own for the length of a
    // case.
    Tarvinox::IDiscoveryService* discovery = nullptr;
};

/// A transport on which kUdp is a datagram socket.
class Transport : public protocoltest::RecordingTransport {
public:
    bool IsReliableTransport(ConnectionHandle connection) const override { return connection != kUdp; }
    /// The sender of the datagram being raised, whom answers on kUdp go to; default outside.
    void Answering(const udp::endpoint& sender) { _currentSender = sender; }
};

class DiscoveryHooksTest : public testing::Test {
protected:
    // The members depend on one another in declaration order: the runtime takes the transport,
    // storage and information, the service reference comes out of the runtime, and the events
    // object takes the driver. Reordering them would use members before they are built.
    DiscoveryHooksTest()
        : storage(nullptr, kModel),
          runtime(&transport, &storage, nullptr, nullptr, &info),
          discovery(*runtime.GetDiscoveryService()),
          events(&g_Log, true, Tarvinox::kNoConnection, Tarvinox::kNoConnection, "/configuration/device", &info,
                 &storage, &driver) {
        // The events object reaches the service through the driver, so this link is set before the
        // service is started with those events.
        driver.discovery = &discovery;
        runtime.InitDiscoveryService(&events);
    }

    /// Raises `line` ("word json" or "@word json") on the word's signal, as received on
    /// `connection` from `sender`.
    void Receive(const std::string& line, ConnectionHandle connection = kUdp, const udp::endpoint& sender = kPeer,
                 Tarvinox::MessageForwardInfo* forward = nullptr) {
        // Splits off the word and the marker: for `@hello {}` the blank is at index 6, so the word
        // is the five characters from index 1 and the rest is the JSON.
        const bool isReply = line[0] == '@';
        const std::size_t blank = line.find(' ');
        const std::string word = line.substr(isReply ? 1 : 0, blank - (isReply ? 1 : 0));
        const std::string json = line.substr(blank + 1);
        Tarvinox::Signal<Tarvinox::MessageSignalData>* signal = nullptr;
        std::unique_ptr<Tarvinox::Message> message;
        for (const Word& entry : Words()) {
            if (entry.word != word) continue;
            // Calls the service's accessor through a member pointer to get the signal that belongs
            // to this word.
            signal = &(discovery.*entry.signal)();
            message.reset(entry.create());
        }
        // A word without a row in the table leaves the message null. As in any helper, a fatal
        // failure ends Receive but not the test that called it.
        ASSERT_TRUE(message) << word;
        std::string error;
        ASSERT_TRUE(message->FromNetworkFormat(!isReply, json, error)) << line << ": " << error;
        message->SetIsReply(isReply);
        if (forward != nullptr) message->SetMessageForwardInfo(forward);
        // The sender counts for kUdp alone; on other handles the data carries an empty endpoint,
        // even though the parameter defaults to kPeer.
        Tarvinox::MessageSignalData data(connection, connection != kUdp, line, message.get(), nullptr,
                                         connection == kUdp ? sender : udp::endpoint());
        // The transport has to know the sender while the signal is being raised, since an answer
        // may go out on the datagram handle without naming an address. It is reset afterwards so
        // that later sends are not attributed to this datagram.
        transport.Answering(data.Sender());
        signal->Raise(data);
        transport.Answering(udp::endpoint());
    }

    /// A word of the service: its signal and its message factory.
    struct Word {
        std::string word;
        // Pointer to the accessor, not to the signal, so the table can be static and applied to
        // whichever service is at hand.
        Tarvinox::Signal<Tarvinox::MessageSignalData>& (DiscoveryService::*signal)();
        Tarvinox::Message* (*create)();
    };
    // Receive can raise just the words listed here; a new word needs its signal accessor and
    // factory added as a row.
    static std::vector<Word> Words() {
        return {{"disco", &DiscoveryService::DiscoSignal, CreateDisco},
                {"goodbye", &DiscoveryService::GoodbyeSignal, CreateGoodbye},
                {"hello", &DiscoveryService::HelloSignal, CreateHello},
                {"bye", &DiscoveryService::ByeSignal, CreateBye},
                {"senddisco", &DiscoveryService::SendDiscoSignal, CreateSendDisco},
                {"probe", &DiscoveryService::ProbeSignal, CreateProbe},
                {"locate", &DiscoveryService::LocateSignal, CreateLocate},
                {"identify", &DiscoveryService::IdentifySignal, CreateIdentify},
                {"getconfig", &DiscoveryService::GetconfigSignal, CreateGetconfig},
                {"setconfig", &DiscoveryService::SetconfigSignal, CreateSetconfig}};
    }

    /// The frames sent so far to `to`, as "bytes" without the line feed; forgets them.
    std::vector<std::string> TakeFrames(const boost::asio::ip::address& to = kPeer.address()) {
        std::vector<std::string> lines;
        for (const auto& frame : transport.frames) {
            // Checks the destination of each captured frame, so frames to other addresses must be
            // cleared before calling this.
            EXPECT_EQ(frame.to, to);
            EXPECT_EQ(frame.port, 0);
            lines.push_back(frame.bytes.substr(0, frame.bytes.size() - 1));
        }
        transport.frames.clear();
        return lines;
    }

    std::string StoredName() {
        std::string value;
        // The result of the lookup is ignored, so a missing value shows up as an empty string.
        storage.GetValueForPath("/configuration/device/name", "n", value, Tarvinox::kNoConnection);
        return value;
    }

    Transport transport;
    Tarvinox::JSONStorage storage;
    discoverytest::TestDiscoInfo info;
    Tarvinox::RunTarvinox runtime;
    DiscoveryService& discovery;
    Driver driver;
    Tarvinox::DiscoveryEvents events;
};

using Lines = std::vector<std::string>;
const std::string kLocate =
    R"(locate {"guid":"0123456789ABCDEF0123456789ABCDEF","mac":"{00:1a:2b:3c:4d:5e}","name":"dev1"})";

// The GUID is compared by value: upper case, hyphens and braces all match the device's own. The
// answer repeats the request as it was spelled. A different, malformed or missing GUID brings
// silence rather than an error, and replies received over UDP are not answered.
TEST_F(DiscoveryHooksTest, AServerAnswersRequestsOverUdp) {
    discovery.SetIsServer(true);
    discovery.GetServiceList().AddService("http", "", "", "http://127.0.0.1:8080/");
    struct Case {
        std::string request;
        Lines answers;
    };
    const Case cases[] = {
        {R"(probe {"service":"all"})", {R"(@probe {"http":"http://127.0.0.1:8080/"})"}},
        {kLocate, {"@" + kLocate}},
        {R"(identify {"guid":"{01234567-89ab-cdef-0123-456789abcdef}","name":"dev1"})",
         {R"(@identify {"guid":"{01234567-89ab-cdef-0123-456789abcdef}","name":"dev1"})"}},
        {R"(locate {"guid":"01234567-89AB-CDEF-0123-456789ABCDEF","name":"dev1"})",
         {R"(@locate {"guid":"01234567-89AB-CDEF-0123-456789ABCDEF","name":"dev1"})"}},
        {R"(locate {"guid":"11111111222233334444555555555555","name":"dev1"})", {}},
        {R"(locate {"guid":"zz","name":"dev1"})", {}},
        {R"(locate {"name":"dev1"})", {}},
        {"getconfig {}", {R"(@getconfig {"classname":"testclass","name":"dev1","node":"500"})"}},
        {R"(@locate {"name":"x"})", {}},
        {R"(@getconfig {"name":"x"})", {}},
        {R"(@setconfig {"errno":"0"})", {}},
    };
    // Each from a network of its own: one destination's budget is a few answers at once, one
    // network's a handful.
    unsigned sender = 0x0a010000u;
    for (const Case& c : cases) {
        const boost::asio::ip::address_v4 from(sender += 256);
        Receive(c.request, kUdp, udp::endpoint(from, 4197));
        EXPECT_EQ(TakeFrames(from), c.answers) << c.request;
    }
}

// No role is set here, which makes the device a client. The setconfig at the end must leave the
// storage alone as well as stay unanswered.
TEST_F(DiscoveryHooksTest, AClientAnswersNoneOfTheRequestsForAServer) {
    for (const std::string& request :
         {std::string(R"(probe {"service":"all"})"), kLocate, std::string(R"(identify {"guid":"0123456789abcdef0123456789abcdef"})"),
          std::string("getconfig {}"), std::string(R"(setconfig {"name":"dev2"})")}) {
        Receive(request);
        EXPECT_EQ(TakeFrames(), Lines{}) << request;
    }
    EXPECT_EQ(StoredName(), "dev1");
}

TEST_F(DiscoveryHooksTest, SetconfigWritesEveryValueOrNone) {
    // The proxy role is enough for setconfig to be carried out.
    discovery.SetIsProxy(true);
    struct Case {
        std::string request;
        std::string errorNumber;
        std::string name;  // stored afterwards
    };
    // The cases share one storage, so each expected name builds on the ones before. One unusable
    // value rejects the whole request: dev3 is valid, but the unknown `location` beside it keeps
    // dev2 stored. A control character and a name of 256 characters are refused too, while an
    // empty request succeeds and changes nothing.
    const Case cases[] = {
        {R"(setconfig {"name":"dev2"})", "0", "dev2"},
        {R"(setconfig {"name":"dev3","location":"x"})", "-1", "dev2"},
        {R"(setconfig {"name":"a\u0007b"})", "-1", "dev2"},
        {"setconfig {\"name\":\"" + std::string(256, 'n') + "\"}", "-1", "dev2"},
        {R"(setconfig {"name":"dev4","node":"501"})", "0", "dev4"},
        {"setconfig {}", "0", "dev4"},
    };
    unsigned sender = 0x0a020000u;
    for (const Case& c : cases) {
        sturmetest::ConsoleLogCapture log(3);
        const boost::asio::ip::address_v4 from(sender += 256);
        Receive(c.request, kUdp, udp::endpoint(from, 4197));
        EXPECT_EQ(TakeFrames(from), Lines{"@setconfig {\"errno\":\"" + c.errorNumber + "\"}"}) << c.request;
        EXPECT_EQ(StoredName(), c.name) << c.request;
        // The message about the update must appear for a successful request and be absent for a
        // refused one.
        EXPECT_EQ(log.Text().find("TQ2400I Common configuration updated") != std::string::npos, c.errorNumber == "0")
            << c.request << log.Text();
    }
    std::string node;
    storage.GetValueForPath("/configuration/device/node", "n", node, Tarvinox::kNoConnection);
    EXPECT_EQ(node, "501");
}

// Checks that a failed setconfig also restores values whose access is `wo`, which takes more than
// reading the parameter the usual way. The test uses a storage and hooks of its own, because the
// fixture's model has no such values.
TEST_F(DiscoveryHooksTest, SetconfigWritesWriteOnlyValuesAndPutsThemBackWithTheRest) {
    Tarvinox::JSONStorage model(nullptr, R"({"configuration": {".type": "obj", "device": {".type": "obj",
        "name": {".type": "param", ".value": "dev1"},
        "node": {".type": "param", ".access": "wo"},
        "softwareversion": {".type": "param", ".access": "wo", ".value": "s1"},
        "version": {".type": "obj"}}}})");
    Tarvinox::DiscoveryEvents hooks(&g_Log, true, Tarvinox::kNoConnection, Tarvinox::kNoConnection,
                                    "/configuration/device", &info, &model, &driver);
    // Returns a marker for a path that yields nothing, to tell that apart from an empty value.
    // Write-only parameters are looked up through their `.value` member.
    const auto stored = [&model](const std::string& path) {
        std::string value;
        return model.GetValueForPath(("/configuration/device/" + path).c_str(), "n", value, nullptr) ? value
                                                                                                    : "<none>";
    };
    struct Case {
        std::string request;
        std::string errorNumber;
        std::string name, node, softwareVersion;  // stored afterwards
    };
    // The second case runs on the result of the first, so going back means dev2, n1 and s2, not
    // the values the model started with.
    const Case cases[] = {
        {R"({"name":"dev2","node":"n1","softwareversion":"s2"})", "0", "dev2", "n1", "s2"},
        // "version" is a folder, which takes no value: the write-only values go back too.
        {R"({"name":"dev3","node":"n2","softwareversion":"s3","version":"v"})", "-1", "dev2", "n1", "s2"},
    };
    for (const Case& c : cases) {
        Tarvinox::Setconfig request;
        std::string error;
        ASSERT_TRUE(request.FromNetworkFormat(true, c.request, error)) << c.request;
        Tarvinox::MessageSignalData data(kUdp, false, "setconfig " + c.request, &request, nullptr, kPeer);
        // The hook is called directly and answers although the service has no role; the client
        // test shows that the same request raised on the signal stays unanswered.
        hooks.SetconfigRequestHook(data);
        EXPECT_EQ(TakeFrames(), Lines{"@setconfig {\"errno\":\"" + c.errorNumber + "\"}"}) << c.request;
        EXPECT_EQ(stored("name"), c.name) << c.request;
        EXPECT_EQ(stored("node/.value"), c.node) << c.request;
        EXPECT_EQ(stored("softwareversion/.value"), c.softwareVersion) << c.request;
    }
}

// Each reply leaves a trace in the log. A setconfig reply without a result code is logged with
// `errno` in its place, the name of the parameter itself, and must not be mistaken for success.
// Replies to hello and bye are reported as unsupported.
TEST_F(DiscoveryHooksTest, RepliesToAClientAreLogged) {
    struct Case {
        std::string reply;
        std::string logged;
    };
    const Case cases[] = {
        {R"(@setconfig {"errno":"0"})", "TQ2400I SETCONFIG reply result code: (0)"},
        {"@setconfig {}", "TQ2400I SETCONFIG reply result code: (errno)"},
        {R"(@getconfig {"name":"dev9"})", "TQD2400I Config parameter (name: dev9)"},
        {R"(@identify {"name":"dev9"})", "TQ2400I received IDENTIFY reply"},
        {"@hello {}", "TQ2400I unsupported HELLO reply received"},
        {"@bye {}", "TQ2400I unsupported BYE reply received"},
    };
    for (const Case& c : cases) {
        // A new capture for each case, opened before the message is raised, so the text belongs to
        // that case.
        sturmetest::ConsoleLogCapture log(3);
        Receive(c.reply);
        EXPECT_NE(log.Text().find(c.logged), std::string::npos) << c.reply << "\n" << log.Text();
    }
}

// The answer to senddisco is itself a request, and it goes out on the handle the datagram came in
// on, so it appears in `sent` and not in `frames`. A datagram whose sender is the unspecified
// address, IPv4 or IPv6, has nobody to answer and is dropped.
TEST_F(DiscoveryHooksTest, SenddiscoIsAnsweredWithADiscoRequestAndDatagramsFromNowhereAreIgnored) {
    discovery.SetIsServer(true);
    Receive("senddisco {}", kUdp, udp::endpoint(make_address("127.0.0.2"), 5001));
    ASSERT_EQ(transport.sent.size(), 1u);
    EXPECT_EQ(transport.sent[0].connection, kUdp);
    EXPECT_EQ(transport.sent[0].bytes,
              R"(disco {"params":["classname","ip","dhcp","gateway","guid","mac","port","name","subnetmask"]})"
              "\n");
    transport.sent.clear();
    Receive("senddisco {}", kUdp, udp::endpoint(make_address("0.0.0.0"), 5001));
    Receive(R"(probe {"service":"all"})", kUdp, udp::endpoint(make_address("::"), 5001));
    EXPECT_TRUE(transport.sent.empty());
    EXPECT_TRUE(transport.frames.empty());
}

TEST_F(DiscoveryHooksTest, AProxyIgnoresWhatItHearsFromItsOwnEndpoint) {
    discovery.SetIsProxy(true);
    struct Case {
        const char* listener;
        udp::endpoint sender;
        bool own;
    };
    const Case cases[] = {
        {"127.0.0.1", udp::endpoint(make_address("127.0.0.1"), 4197), true},
        {"0.0.0.0", udp::endpoint(make_address("127.0.0.1"), 4197), true},
        {"127.0.0.1", udp::endpoint(make_address("127.0.0.1"), 4198), false},
        {"0.0.0.0", udp::endpoint(make_address("127.0.0.1"), 4198), false},
        {"127.0.0.1", udp::endpoint(make_address("127.0.0.2"), 4197), false},
        {"0.0.0.0", udp::endpoint(make_address("192.0.2.1"), 4197), false},
    };
    for (const Case& c : cases) {
        const std::string trace = std::string(c.listener) + " hearing " + c.sender.address().to_string() + ":" +
                                  std::to_string(c.sender.port());
        EXPECT_EQ(Tarvinox::IsOwnEndpoint({make_address(c.listener), 4197, make_address("255.0.0.0")}, c.sender),
                  c.own)
            << trace;
        transport.started = {make_address(c.listener), 4197, make_address("255.0.0.0")};
        // Starts with an empty list, since the check below uses it to tell whether the hello was
        // taken in.
        discovery.GetDeviceList().clear();
        Receive(R"(probe {"service":"disc.proxy"})", kUdp, c.sender);
        Receive(R"(hello {"proxy":"true"})", kUdp, c.sender);
        transport.frames.clear();
        // A hello from another endpoint leaves a record, one from the device itself leaves none.
        EXPECT_EQ(discovery.GetDeviceList().empty(), c.own) << trace;
    }
    // Its own probe reply would have told it of another proxy: it becomes active.
    transport.started = {make_address("127.0.0.1"), 4197, make_address("255.0.0.0")};
    runtime.DoDiscovery(true);
    // Ticks take their time as an argument, so the 35 seconds up to the next tick pass without
    // waiting.
    discovery.Tick(1000000, false);
    Receive(R"(@probe {"proxy":"true"})", kUdp, udp::endpoint(make_address("127.0.0.1"), 4197));
    sturmetest::ConsoleLogCapture log(5);
    discovery.Tick(1000035, false);
    EXPECT_NE(log.Text().find("TQ2200I Proxy wants to be active. Last hello send-time reset."), std::string::npos)
        << log.Text();
}

// A connection is wanted when the reply has a class other than the device's own, a valid GUID and
// an address equal to its sender. The class comparison is case-sensitive, so TESTCLASS counts as
// different from testclass. The port need not match the sender's: 4301 is used although the
// datagram came from 4300.
TEST_F(DiscoveryHooksTest, ADiscoReplyFromAnotherDeviceOfAnotherClassConnectsWhenItNamesItsSender) {
    struct Case {
        std::string reply;
        bool connects;
    };
    const std::string other = R"("guid":"11111111-2222-3333-4444-555555555555")";
    const Case cases[] = {
        {R"(@disco {"classname":"otherclass",)" + other + R"(,"ip":"127.0.0.2","port":"4301"})", true},
        {R"(@disco {"classname":"otherclass",)" + other + R"(,"ip":"127.0.0.7","port":"4301"})", false},
        {R"(@disco {"classname":"testclass",)" + other + R"(,"ip":"127.0.0.2","port":"4301"})", false},
        {R"(@disco {"classname":"TESTCLASS",)" + other + R"(,"ip":"127.0.0.2","port":"4301"})", true},
        {"@disco {" + other + R"(,"ip":"127.0.0.2","port":"4301"})", false},
        {R"(@disco {"classname":"otherclass",)" + other + R"(,"ip":"","port":"4301"})", false},
        {R"(@disco {"classname":"otherclass","guid":"zz","ip":"127.0.0.2","port":"4301"})", false},
    };
    for (const Case& c : cases) {
        // A new runtime for each case, so that a record or connection left by an earlier one
        // cannot decide the result.
        Tarvinox::RunTarvinox fresh(&transport, &storage, nullptr, nullptr, &info);
        DiscoveryService& service = *fresh.GetDiscoveryService();
        service.Initialize(&events, &info);
        // The shared events object looks up its service through the driver and therefore has to be
        // pointed at the new one.
        driver.discovery = &service;
        transport.connects.clear();
        Tarvinox::Disco reply;
        std::string error;
        const std::string json = c.reply.substr(c.reply.find(' ') + 1);
        ASSERT_TRUE(reply.FromNetworkFormat(false, json, error)) << c.reply;
        reply.SetIsReply(true);
        Tarvinox::MessageSignalData data(kUdp, false, c.reply, &reply, nullptr, kPeer);
        // Raised here directly because Receive works on the fixture's service, not on this one.
        service.DiscoSignal().Raise(data);
        EXPECT_EQ(transport.connects.size(), c.connects ? 1u : 0u) << c.reply;
        if (c.connects) {
            EXPECT_EQ(transport.connects[0].host, "127.0.0.2");
            EXPECT_EQ(transport.connects[0].port, 4301);
        }
        fresh.StopTarvinox();
    }
    // The last case's service is gone when its iteration ends, so the driver goes back to the
    // fixture's.
    driver.discovery = &discovery;
}

/// A disco reply of another class under a GUID of its own (`number`), naming `ip` and
/// `port`.
std::string ForgedReply(unsigned number, const std::string& ip, unsigned port) {
    // Room for the 36 characters of a GUID and the terminating null. The number fills the first
    // eight hexadecimal digits: 1000 gives 000003e8.
    char guid[37];
    std::snprintf(guid, sizeof guid, "%08x-0000-4000-8000-000000000000", number);
    return std::string(R"(@disco {"classname":"otherclass","guid":")") + guid + R"(","ip":")" + ip +
           R"(","port":")" + std::to_string(port) + R"("})";
}

TEST_F(DiscoveryHooksTest, DiscoRepliesWithNewGuidsOpenABoundedNumberOfConnections) {
    using Tarvinox::DiscoveryConnections;
    sturmetest::ConsoleLogCapture log(2);
    // One sender: one connection to an endpoint whatever the GUIDs, a few to its address.
    for (unsigned i = 0; i < 300; ++i) Receive(ForgedReply(i, "127.0.0.2", 6000));
    // Three hundred GUIDs name the same address and port, and the endpoint decides, not the GUID.
    EXPECT_EQ(transport.connects.size(), 1u);
    for (unsigned i = 0; i < 300; ++i) Receive(ForgedReply(1000 + i, "127.0.0.2", 6001 + i));
    // The connection to port 6000 counts towards the limit of this source, so the new ports add
    // the rest and not a full set.
    EXPECT_EQ(transport.connects.size(), DiscoveryConnections::kMaxPerSource);
    // Many senders: a few in all, over a connection too.
    for (unsigned i = 0; i < 300; ++i) {
        // The last 50 rounds repeat the addresses .1 to .50 with new ports, which makes those
        // sources send a second time.
        const std::string ip = "127.0.1." + std::to_string(i % 250 + 1);
        Receive(ForgedReply(2000 + i, ip, 6000 + i), kUdp, udp::endpoint(make_address(ip), 4197));
        Receive(ForgedReply(3000 + i, "10.0.0." + std::to_string(i % 250 + 1), 6000), kTcp);
    }
    ASSERT_EQ(transport.connects.size(), DiscoveryConnections::kMaxConnections);
    EXPECT_NE(log.Text().find("Disco reply not connected: a connection to its endpoint is open (127.0.0.2)"),
              std::string::npos)
        << log.Text();
    // A connection that fails or closes makes room for one more: for the reply that has
    // waited longest, not for the newest. 127.0.1.31 to .50 came first of those waiting,
    // but sent again: 127.0.1.51 came first of those that did not.
    Tarvinox::IOstrelSignals::ConnectionResult closed;
    closed.connection = transport.connects[0].handle;
    closed.isConnected = false;
    transport.ConnectionResultSignal().Raise(closed);
    // Reports a reply so that the service serves the waiting ones; the freed place goes to one of
    // those and not to this sender. The list of connects counts attempts made so far, not
    // connections open, so it grows past the limit.
    Receive(ForgedReply(5000, "127.0.0.2", 7000));
    ASSERT_EQ(transport.connects.size(), DiscoveryConnections::kMaxConnections + 1);
    EXPECT_EQ(transport.connects.back().host, "127.0.1.51");
    Receive(ForgedReply(5001, "127.0.0.2", 7001));
    // No further place has been freed, so another reply opens nothing.
    EXPECT_EQ(transport.connects.size(), DiscoveryConnections::kMaxConnections + 1);
}

TEST_F(DiscoveryHooksTest, AConnectionMadeForADiscoReplyIsAskedADiscoAndItsAnswerKeepsItsPlace) {
    using Tarvinox::DiscoveryConnections;
    Receive(ForgedReply(1, "127.0.0.2", 6000));
    ASSERT_EQ(transport.connects.size(), 1u);
    const ConnectionHandle made = transport.connects[0].handle;
    Tarvinox::IOstrelSignals::ConnectionResult up;
    up.connection = made;
    up.isConnected = true;
    // Coming up is what triggers the question: the service sends a short disco request on the new
    // connection to find out whether a disco device is at the other end.
    transport.ConnectionResultSignal().Raise(up);
    ASSERT_EQ(transport.sent.size(), 1u);
    EXPECT_EQ(transport.sent[0].connection, made);
    EXPECT_EQ(transport.sent[0].bytes, "disco {\"params\":[\"classname\",\"ip\"]}\n");
    // Any other connection coming up is asked nothing.
    up.connection = kTcp;
    transport.ConnectionResultSignal().Raise(up);
    EXPECT_EQ(transport.sent.size(), 1u);
    // Its answer on the connection keeps its place: however long after, it does not give
    // way to a waiting reply, while one that did not answer does.
    Receive(R"(@disco {"classname":"otherclass","ip":"127.0.0.2"})", made);
    // A second connection to the same host on another port. It comes up but is left without an
    // answer, which makes it the one to give way later.
    Receive(ForgedReply(2, "127.0.0.2", 6001));
    ASSERT_EQ(transport.connects.size(), 2u);
    up.connection = transport.connects[1].handle;
    transport.ConnectionResultSignal().Raise(up);
    // Fills the remaining places with peers that come up and stay silent. They came up after the
    // second connection, so they are behind it in the order of giving way.
    for (unsigned i = 0; i < DiscoveryConnections::kMaxConnections - 2; ++i) {
        const std::string ip = "127.0.2." + std::to_string(i + 1);
        Receive(ForgedReply(100 + i, ip, 6000), kUdp, udp::endpoint(make_address(ip), 4197));
        up.connection = transport.connects.back().handle;
        transport.ConnectionResultSignal().Raise(up);
    }
    ASSERT_EQ(discovery.MadeConnections().Count(), DiscoveryConnections::kMaxConnections);
    // A real wait, because the service reads the clock itself here; the extra 100 ms puts the
    // silent peers past the limit.
    std::this_thread::sleep_for(DiscoveryConnections::kAnswerTimeLimit + std::chrono::milliseconds(100));
    Receive(ForgedReply(200, "127.0.3.1", 6000), kUdp, udp::endpoint(make_address("127.0.3.1"), 4197));
    // One reply is waiting, so one connection is closed, although many other silent peers are past
    // their limit too.
    EXPECT_EQ(transport.disconnected, std::vector<ConnectionHandle>{transport.connects[1].handle});
    EXPECT_EQ(transport.connects.back().host, "127.0.3.1");
}

TEST_F(DiscoveryHooksTest, OverUdpADiscoReplyChangesOnlyTheRecordOfItsSender) {
    // Uses the device's own class, so these replies open no connection and the test concerns the
    // device list alone.
    const std::string reply = R"(@disco {"guid":"11111111-2222-3333-4444-555555555555","classname":"testclass",)";
    Receive(reply + R"("ip":"127.0.0.2","name":"dev2","port":"4300"})");
    ASSERT_EQ(discovery.GetDeviceList().size(), 1u);
    // Another host names the first one's address, or one of its own choosing.
    const udp::endpoint other(make_address("127.0.0.3"), 4197);
    sturmetest::ConsoleLogCapture log(2);
    Receive(reply + R"("ip":"127.0.0.2","name":"evil","port":"6000"})", kUdp, other);
    Receive(reply + R"("ip":"127.0.0.9","name":"evil","port":"6000"})", kUdp, other);
    ASSERT_EQ(discovery.GetDeviceList().size(), 1u) << "no record for 127.0.0.9";
    // This reference is read before the next reply arrives. The later checks index the list again,
    // because a reply may change it.
    const Tarvinox::GalveskList& record = discovery.GetDeviceList()[0];
    EXPECT_EQ(record.FriendlyName(), "dev2");
    EXPECT_EQ(record._portText, "4300");
    EXPECT_NE(log.Text().find("Disco reply names an address other than its sender (127.0.0.9)"), std::string::npos)
        << log.Text();
    // The device itself, and any reply on a connection, still refresh it.
    Receive(reply + R"("ip":"127.0.0.2","name":"dev2b","port":"4300"})");
    EXPECT_EQ(discovery.GetDeviceList()[0].FriendlyName(), "dev2b");
    // On a reliable connection the address in the reply is not compared with a sender, so the
    // record is updated.
    Receive(reply + R"("ip":"127.0.0.2","name":"dev2c","port":"4300"})", kTcp);
    EXPECT_EQ(discovery.GetDeviceList()[0].FriendlyName(), "dev2c");
}

// The reply names another class and its true sender, so with a different GUID it would lead to a
// connection. Recognising its own GUID, whether plain, in capitals, with hyphens or in braces, has
// to prevent both the connection and the record.
TEST_F(DiscoveryHooksTest, TheOwnGuidInAnyFormChangesNothing) {
    for (const char* guid : {"0123456789abcdef0123456789abcdef", "0123456789ABCDEF0123456789ABCDEF",
                             "{01234567-89ab-cdef-0123-456789abcdef}", "01234567-89AB-CDEF-0123-456789ABCDEF"}) {
        Receive(std::string(R"(@disco {"classname":"otherclass","guid":")") + guid +
                R"(","ip":"127.0.0.2","port":"4301"})");
        EXPECT_TRUE(transport.connects.empty()) << guid;
        EXPECT_TRUE(discovery.GetDeviceList().empty()) << guid;
    }
}

TEST_F(DiscoveryHooksTest, AGoodbyeClosesItsConnectionOnlyOverTcpAndWithoutAForwardHeader) {
    // The two goodbyes that must be ignored come first, so the check on an empty list covers both
    // before the third one closes the connection.
    Receive("goodbye {}", kUdp);
    Receive("goodbye {}", kTcp, kPeer, new Tarvinox::MessageForwardInfo("t1", "s1"));
    EXPECT_TRUE(transport.disconnected.empty());
    Receive("goodbye {}", kTcp);
    EXPECT_EQ(transport.disconnected, std::vector<ConnectionHandle>{kTcp});
}

TEST_F(DiscoveryHooksTest, TheHooksKeepTheFirstConnectionAsCurrent) {
    // Reports a connection as up or down the way the transport would, through its result signal.
    const auto event = [this](ConnectionHandle handle, bool up) {
        Tarvinox::IOstrelSignals::ConnectionResult result;
        result.connection = handle;
        result.isConnected = up;
        transport.ConnectionResultSignal().Raise(result);
    };
    const ConnectionHandle first = reinterpret_cast<ConnectionHandle>(0x5000);
    const ConnectionHandle second = reinterpret_cast<ConnectionHandle>(0x6000);
    event(first, true);
    event(second, true);
    // A later connection does not replace the current one, and closing that later one leaves the
    // current one in place.
    EXPECT_EQ(events.Connection(), first);
    sturmetest::ConsoleLogCapture log(5);
    event(second, false);
    EXPECT_EQ(events.Connection(), first);
    event(first, false);
    EXPECT_EQ(events.Connection(), Tarvinox::kNoConnection);
    // With no current connection left, the next one to come up takes its place, even a handle that
    // was closed before.
    event(second, true);
    EXPECT_EQ(events.Connection(), second);
    const std::string& text = log.Text();
    // The first and last occurrence are the same, and the next check shows there is one, so the
    // line was logged exactly once: for the current connection and not for the other.
    EXPECT_EQ(text.find("TQD400I Connection closed"), text.rfind("TQD400I Connection closed")) << text;
    EXPECT_NE(text.find("TQD400I Connection closed"), std::string::npos) << text;
    EXPECT_NE(text.find("TQ7346I TCP socket connection closed to"), std::string::npos) << text;
}

TEST_F(DiscoveryHooksTest, ConnectionLinesNameThePeersAddressAndPort) {
    struct Case {
        const char* address;
        uint16_t port;
        std::string shown;
    };
    // An IPv6 address is put in brackets so that its colons cannot be confused with the one before
    // the port.
    for (const Case& c : {Case{"127.0.0.2", 40000, "127.0.0.2:40000"}, Case{"::1", 4197, "[::1]:4197"}}) {
        Tarvinox::IOstrelSignals::ConnectionResult result;
        result.connection = reinterpret_cast<ConnectionHandle>(0x5000);
        result.remoteInfo.SetIPAddress(make_address(c.address));
        result.remoteInfo.SetPortNo(c.port);
        sturmetest::ConsoleLogCapture log(5);
        result.isConnected = true;
        transport.ConnectionResultSignal().Raise(result);
        result.isConnected = false;
        transport.ConnectionResultSignal().Raise(result);
        EXPECT_NE(log.Text().find("TQ7345I TCP socket connection to (" + c.shown + ")"), std::string::npos)
            << log.Text();
        EXPECT_NE(log.Text().find("TQ7346I TCP socket connection closed to (" + c.shown + ")"), std::string::npos)
            << log.Text();
    }
}

TEST_F(DiscoveryHooksTest, ADuplicateConnectionIsForgottenWhenItCloses) {
    const ConnectionHandle current = reinterpret_cast<ConnectionHandle>(0x5000);
    const ConnectionHandle duplicate = reinterpret_cast<ConnectionHandle>(0x6000);
    Tarvinox::DiscoveryEvents hooks(&g_Log, true, current, duplicate, "", &info, &storage, &driver);
    sturmetest::ConsoleLogCapture log(5);
    // A handle that is neither the current nor the duplicate connection must change nothing.
    hooks.ConnectionClosedHook(reinterpret_cast<ConnectionHandle>(0x7000));
    EXPECT_EQ(hooks.DuplicateConnection(), duplicate);
    hooks.ConnectionClosedHook(duplicate);
    EXPECT_EQ(hooks.DuplicateConnection(), Tarvinox::kNoConnection);
    EXPECT_EQ(hooks.Connection(), current);
    EXPECT_NE(log.Text().find("TQD400I Duplicate connection closed"), std::string::npos) << log.Text();
    // Losing the duplicate must not be logged as losing the connection itself.
    EXPECT_EQ(log.Text().find("TQD400I Connection closed"), std::string::npos) << log.Text();
}

TEST_F(DiscoveryHooksTest, WithoutBroadcastNoConnectionIsWanted) {
    // The second argument turns broadcasting off; apart from the empty configuration path this
    // object is set up like the fixture's events.
    Tarvinox::DiscoveryEvents quiet(&g_Log, false, Tarvinox::kNoConnection, Tarvinox::kNoConnection, "", &info,
                                    &storage, &driver);
    Tarvinox::Disco reply;
    Tarvinox::MessageSignalData data(kUdp, false, "", &reply, nullptr, kPeer);
    EXPECT_FALSE(quiet.IsConnectionDesired("otherclass", boost::uuids::uuid(), data));
    EXPECT_TRUE(events.IsConnectionDesired("otherclass", boost::uuids::uuid(), data));
    // Without a class name there is nothing to compare with the device's own, so no connection is
    // wanted.
    EXPECT_FALSE(events.IsConnectionDesired(nullptr, boost::uuids::uuid(), data));
}

TEST_F(DiscoveryHooksTest, TheDiscoveredListingHasOneRecordPerDevice) {
    // Sent while the device list is still empty, to show that the listing then has an empty array
    // and is not left out.
    discovery.SendDiscovered(kTcp);
    Tarvinox::GalveskList record;
    record.SetIPAddress(std::string("10.0.0.2"));
    record.SetPortNo(std::string("4300"));
    record.SetSubnetMask(std::string("255.255.255.0"));
    record.SetGateway(std::string("10.0.0.1"));
    record.SetMACAddress(std::string("00:1a:2b:3c:4d:5e"));
    record.SetGuid(std::string("11111111-2222-3333-4444-555555555555"));
    record._name = "dev2";
    discovery.GetDeviceList().push_back(record);
    discovery.SendDiscovered(kTcp);
    ASSERT_EQ(transport.sent.size(), 2u);
    EXPECT_EQ(transport.sent[0].bytes, "@list {\"command\":\"discovered\",\"endpoints\":[]}\n");
    // The members of a record are sorted by name. No dhcp setting was given, and it is listed as
    // static.
    EXPECT_EQ(transport.sent[1].bytes,
              R"(@list {"command":"discovered","endpoints":[{"dhcp":"static","gateway":"10.0.0.1",)"
              R"("guid":"11111111-2222-3333-4444-555555555555","ip":"10.0.0.2","mac":"{00:1a:2b:3c:4d:5e}",)"
              R"("name":"dev2","port":"4300","subnetmask":"255.255.255.0"}]})"
              "\n");
}

TEST_F(DiscoveryHooksTest, AListRecordValueWithoutValueIsNullAndTheCommandIsRequired) {
    Tarvinox::ListCommandDiscovered list;
    // A parameter holding no values at all, as opposed to one holding an empty text.
    list._endpoints.push_back({Tarvinox::MessageParameter("ip", std::vector<std::string>{})});
    EXPECT_EQ(list.ToNetworkFormat(true), R"(list {"command":"discovered","endpoints":[{"ip":null}]})");
    std::string error;
    Tarvinox::ListCommandDiscovered read;
    // An empty command name is treated like a missing one, and the read fails.
    EXPECT_FALSE(read.FromNetworkFormat(true, R"({"command":""})", error));
    EXPECT_EQ(error, "Missing list command name.");
    EXPECT_TRUE(read.FromNetworkFormat(true, R"({"command":"discovered"})", error));
    EXPECT_STREQ(read.GetParameter("command"), "discovered");
}

TEST_F(DiscoveryHooksTest, TheListingIsAskedForWithoutEndpoints) {
    // Asking uses the same message as answering, without the `@` marker and with the array left
    // empty.
    runtime.GetListDiscovered()->SendListDiscovered(kTcp);
    ASSERT_EQ(transport.sent.size(), 1u);
    EXPECT_EQ(transport.sent[0].bytes, "list {\"command\":\"discovered\",\"endpoints\":[]}\n");
}

TEST_F(DiscoveryHooksTest, DatagramRequestsBringBackAtMostTheBudgetOfTheirDestination) {
    // Each request 2,000 times from one sender, then once from each of 5 others, as forged
    // datagrams would come: the one sender gets its burst and an answer a second (the
    // answers discovery sends itself) or a datagram's worth (the answer on the datagram's
    // handle), and every other sender is answered (each of a network of its own, and a
    // second apart, the ceiling for all destinations is full again for each request).
    struct Case {
        std::string request;
        // Puts the device in the proxy role instead of the server role, since hello is tested as a
        // proxy receives it.
        bool proxy;
        // Whether the number of answers is bounded as well as their bytes. It is false for
        // senddisco, which is answered on the datagram's own handle and held to the byte limit
        // alone.
        bool counted;
    };
    const Case cases[] = {
        {"getconfig {}", false, true},
        {R"(probe {"service":"all"})", false, true},
        {kLocate, false, true},
        {R"(identify {"guid":"0123456789abcdef0123456789abcdef","name":"dev1"})", false, true},
        {R"(setconfig {"name":"dev1"})", false, true},
        {"senddisco {}", false, false},
        {"hello {}", true, true},
    };
    using Tarvinox::ReplyBudget;
    // The bytes of the answers sent since the last call, and how many they were.
    std::size_t bytes = 0;
    // Returns the count and leaves the size in `bytes`, which the next call overwrites. The byte
    // check below therefore has to come before the answers to the other senders are collected.
    const auto answers = [this, &bytes]() {
        const std::size_t count = transport.frames.size() + transport.sent.size();
        bytes = 0;
        for (const auto& frame : transport.frames) bytes += frame.bytes.size();
        for (const auto& sent : transport.sent) bytes += sent.bytes.size();
        transport.frames.clear();
        transport.sent.clear();
        return count;
    };
    unsigned sender = 0x0a000000u;
    for (const Case& c : cases) {
        // Gives the ceiling shared by the destinations time to recover from the previous case.
        std::this_thread::sleep_for(std::chrono::seconds(1));
        discovery.SetIsServer(!c.proxy);
        discovery.SetIsProxy(c.proxy);
        // Each case uses six networks, one here and five below, so no case starts with a budget
        // that an earlier one has spent.
        const udp::endpoint one(boost::asio::ip::address_v4(sender += 256), 4197);
        const auto start = ReplyBudget::Clock::now();
        for (unsigned i = 0; i < 2000; ++i) Receive(c.request, kUdp, one);
        // The budget refills while the loop runs. Measuring the time and adding what it earns
        // keeps the limits correct on a slow machine.
        const double seconds = std::chrono::duration<double>(ReplyBudget::Clock::now() - start).count();
        const std::size_t fromOne = answers();
        EXPECT_GE(fromOne, 1u) << c.request;
        if (c.counted) {
            EXPECT_LE(fromOne, ReplyBudget::kBurstAnswers + seconds * ReplyBudget::kAnswersPerSecond)
                << c.request << " in " << seconds << " s";
        }
        EXPECT_LE(bytes, ReplyBudget::kBurstBytes + seconds * ReplyBudget::kBytesPerSecond)
            << c.request << " in " << seconds << " s";
        for (unsigned i = 0; i < 5; ++i) {
            Receive(c.request, kUdp, udp::endpoint(boost::asio::ip::address_v4(sender += 256), 4197));
            EXPECT_EQ(answers(), 1u) << c.request << " from another sender";
        }
    }
    // A flood from one sender leaves another its budget.
    discovery.SetIsProxy(false);
    discovery.SetIsServer(true);
    for (unsigned i = 0; i < 2000; ++i) Receive("getconfig {}", kUdp, udp::endpoint(make_address("127.0.0.9"), 4197));
    // Drops the answers to the flooding sender; TakeFrames would otherwise fail on their
    // destination.
    transport.frames.clear();
    Receive(R"(probe {"service":"all"})");
    // The answer is empty because this test registers no services, but it is sent, which is what
    // matters here.
    EXPECT_EQ(TakeFrames(), Lines{R"(@probe {})"});
}

TEST_F(DiscoveryHooksTest, ATickSweepsTheRecordsHeardOnlyFromHellosAMinuteLater) {
    discovery.SetIsProxy(true);
    runtime.DoDiscovery(true);
    const udp::endpoint answering(make_address("127.0.0.3"), 4197);
    Receive("hello {}");
    Receive("hello {}", kUdp, answering);
    // The probe reply confirms this device; the other one has sent nothing but a hello.
    Receive(R"(@probe {})", kUdp, answering);
    ASSERT_EQ(discovery.GetDeviceList().size(), 2u);
    // Taken after the messages, so a record may carry a time up to a second earlier. The checks
    // stay clear of the exact limit, one second before it and two after it.
    const time_t now = time(nullptr);
    discovery.Tick(now + Tarvinox::DeviceList::kUnconfirmedSeconds - 1, false);
    EXPECT_EQ(discovery.GetDeviceList().size(), 2u);
    discovery.Tick(now + Tarvinox::DeviceList::kUnconfirmedSeconds + 2, false);
    ASSERT_EQ(discovery.GetDeviceList().size(), 1u) << "the record of the hello alone left";
    EXPECT_EQ(discovery.GetDeviceList()[0].GetIPAddress(), answering.address());
}

}  // namespace
