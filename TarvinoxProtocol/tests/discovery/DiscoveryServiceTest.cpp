/*
 * Runs a DiscoveryService against a transport that records traffic instead of sending it, and
 * checks the exact text the service produces. The tests move time by passing it to Tick, raise
 * signals in place of arriving messages, or call the senders directly. What comes out lands in
 * three records: multicasts for the network, frames for a single address and sent for an open
 * connection. These records accumulate until a test takes or clears them, so the order of ticks,
 * signals and checks within a test matters.
 */
#include <gtest/gtest.h>

#include <boost/asio/ip/address.hpp>
#include <boost/asio/ip/udp.hpp>

#include <ctime>
#include <string>
#include <vector>

#include "ConsoleLogCapture.h"
#include "Disco.h"
#include "DiscoveryService.h"
#include "JSONStorage.h"
#include "MessageSignalData.h"
#include "Probe.h"
#include "RecordingTransport.h"
#include "RunTarvinox.h"
#include "TestDiscoInfo.h"

namespace {

using boost::asio::ip::make_address;
using boost::asio::ip::udp;
using Tarvinox::ConnectionHandle;
using Tarvinox::DiscoveryService;
using Tarvinox::IDiscoveryService;

// Integers cast to handles, with no connection object behind them. They serve only as identities
// that the records can be compared with.
ConnectionHandle const kDiscoveryServiceTcp = reinterpret_cast<ConnectionHandle>(0x1000);
ConnectionHandle const kDiscoveryServiceUdp = reinterpret_cast<ConnectionHandle>(0x3000);

/// Injected time: an arbitrary start, in seconds.
const time_t kStart = 1000000;

// Member order matters here: runtime is given pointers to transport, storage and info, so those
// are built before it and destroyed after it. The discovery reference comes from runtime and is
// therefore declared last.
class DiscoveryServiceTest : public testing::Test {
protected:
    DiscoveryServiceTest()
        : storage(nullptr, "{}"),
          runtime(&transport, &storage, nullptr, nullptr, &info),
          discovery(*runtime.GetDiscoveryService()) {
        // The service is initialised before discovery is switched on, so each test starts with
        // discovery running. The test that needs it off switches it off itself.
        runtime.InitDiscoveryService(nullptr);
        runtime.DoDiscovery(true);
    }

    /// The multicasts so far, without their line feeds; forgets them.
    std::vector<std::string> TakeMulticasts() {
        std::vector<std::string> lines;
        for (const auto& multicast : transport.multicasts) {
            // Port 0 is expected on every multicast: the service hands the transport no port
            // number of its own.
            EXPECT_EQ(multicast.port, 0);
            // Cuts the last byte without looking at it. With empty bytes the subtraction wraps to
            // npos and substr still yields an empty string.
            lines.push_back(multicast.bytes.substr(0, multicast.bytes.size() - 1));
        }
        // Emptying the record here is what makes the next call report only newer multicasts.
        transport.multicasts.clear();
        return lines;
    }

    /// Ticks of the disco timer at each of `seconds` after kStart; the multicasts of each.
    std::vector<std::vector<std::string>> TickAt(const std::vector<time_t>& seconds) {
        std::vector<std::vector<std::string>> sent;
        for (time_t s : seconds) {
            // The second argument picks the timer: false for the disco timer, true for the
            // senddisco timer. Seconds are offsets from kStart, not steps, so TickAt({10, 15})
            // after TickAt({0, 5}) continues the same run.
            discovery.Tick(kStart + s, false);
            sent.push_back(TakeMulticasts());
        }
        return sent;
    }

    protocoltest::RecordingTransport transport;
    Tarvinox::JSONStorage storage;
    discoverytest::TestDiscoInfo info;
    Tarvinox::RunTarvinox runtime;
    DiscoveryService& discovery;
};

// The whole default request, compared byte for byte, so the order of the parameters counts. The
// reply port travels as text.
const std::string kDisco =
    R"(disco {"params":["protocolversion","firmwareversion","ip","port","name","mac","classname","path","subnetmask","gateway","dhcp","devicestate","guid"],"replyport":"4197"})";
const std::string kProbeProxy = R"(probe {"service":"disc.proxy"})";
const std::string kProbeAll = R"(probe {"service":"all"})";
using Lines = std::vector<std::string>;

// The range is 20 to 300 seconds: 5 becomes 20 and 1000 becomes 300. The setter returns the value
// that was in force, already clamped, so the call after SetDiscoInterval(5) gets 20 back and not
// 5.
TEST_F(DiscoveryServiceTest, TheIntervalIsClampedAndTheSetterReturnsTheOldValue) {
    EXPECT_EQ(discovery.SetDiscoInterval(60), 20);
    EXPECT_EQ(discovery.DiscoInterval(), 60);
    EXPECT_EQ(discovery.SetDiscoInterval(5), 60);
    EXPECT_EQ(discovery.DiscoInterval(), 20);
    EXPECT_EQ(discovery.SetDiscoInterval(1000), 20);
    EXPECT_EQ(discovery.DiscoInterval(), 300);
}

TEST_F(DiscoveryServiceTest, TheReplyPortReadsAsCDoesAndKeepsItsLow16Bits) {
    struct Case {
        std::string text;
        uint16_t port;
    };
    // The prefix chooses the base: 0x1066 is 4198 and 010 is octal 8. Only the low 16 bits are
    // kept, so 70000 becomes 70000 - 65536 = 4464. A zero result gives the default 4197, and that
    // check has to follow the cut, because 65536 turns into 0 only then.
    for (Case c : {Case{"0", 4197}, Case{"", 4197}, Case{"65536", 4197}, Case{"0x1066", 4198}, Case{"70000", 4464},
                   Case{"4300", 4300}, Case{"010", 8}}) {
        EXPECT_EQ(discovery.SetDiscoReplyPort(c.text), c.port) << c.text;
        EXPECT_EQ(discovery.ReplyPort(), c.port) << c.text;
    }
}

TEST_F(DiscoveryServiceTest, TheSendDiscoAddressIsAnIpv6OrIpv4Address) {
    struct Case {
        std::string text;
        bool accepted;
    };
    // The scoped case must come back with its scope name, so it relies on the host having an
    // interface called lo.
    for (Case c : {Case{"fe80::1%lo", true}, Case{"192.168.1.10", true}, Case{"::1", true}, Case{"10.0.0", false},
                   Case{"host.example", false}, Case{"", false}}) {
        // A fresh capture for each case keeps the error of one case out of the check of the next.
        sturmetest::ConsoleLogCapture log(1);
        // The cases share one service, so this is the address accepted last. For the three refused
        // texts it is "::1", which must survive the refusal.
        const std::string before = discovery.SendDiscoAddress().to_string();
        EXPECT_EQ(discovery.SetSendDiscoAddr(c.text), c.accepted) << c.text;
        if (c.accepted) {
            EXPECT_EQ(discovery.SendDiscoAddress().to_string(), c.text);
            EXPECT_EQ(log.Text(), "");
        } else {
            EXPECT_EQ(discovery.SendDiscoAddress().to_string(), before);
            EXPECT_NE(log.Text().find("TQ7050E Error while setting senddisco address ("), std::string::npos)
                << log.Text();
        }
    }
}

// With neither flag set the service is a client. The proxy flag outranks the server flag: with
// both set, IsServer is false.
TEST_F(DiscoveryServiceTest, TheRoleFollowsBothFlags) {
    EXPECT_TRUE(discovery.IsClient());
    discovery.SetIsServer(true);
    EXPECT_TRUE(discovery.IsServer());
    discovery.SetIsProxy(true);
    EXPECT_FALSE(discovery.IsServer());
    EXPECT_TRUE(discovery.IsProxy());
    EXPECT_FALSE(discovery.IsClient());
}

TEST_F(DiscoveryServiceTest, AClientProbesForAProxyThenForServicesAndAgain) {
    sturmetest::ConsoleLogCapture log(5);
    const auto sent = TickAt({0, 5, 10, 15, 20, 25, 30, 35});
    // Lines is compared in order, so within one tick the probe has to go out before the disco
    // request.
    EXPECT_EQ(sent[0], (Lines{kProbeProxy, kDisco}));
    EXPECT_EQ(sent[1], Lines{});
    EXPECT_EQ(sent[2], Lines{});  // no longer waiting for a proxy
    EXPECT_EQ(sent[3], Lines{kProbeAll});
    // The default disco interval is 20 seconds, so the request sent at 0 is repeated here,
    // independently of the probing cycle.
    EXPECT_EQ(sent[4], Lines{kDisco});
    EXPECT_EQ(sent[5], Lines{});
    EXPECT_EQ(sent[6], Lines{});
    EXPECT_EQ(sent[7], Lines{kProbeProxy});
    const std::string& text = log.Text();
    // Only the presence of each line is checked, not its order. The order of the steps is fixed by
    // the multicasts above.
    for (const char* line : {"TQ2200I Client wants to probe network for proxy", "TQ2200I Probing the network for a proxy",
                             "TQ2200I Client no longer waiting for network proxy response",
                             "TQ2200I Client wants to probe network for services",
                             "TQ2200I Probing the network for services", "TQ2400I sending PROBE request",
                             "TQ2200I Client no longer waiting for network service response"}) {
        EXPECT_NE(text.find(line), std::string::npos) << line;
    }
}

TEST_F(DiscoveryServiceTest, AClientKeepsAProxyThatAnswersItsProbeForServices) {
    const udp::endpoint proxy(make_address("127.0.0.3"), 4197);
    // Raises the signal as if a reply had come in from 127.0.0.3. It is used twice: the first
    // answer tells the client that a proxy exists, the second answers the request for the proxy's
    // services.
    const auto proxyAnswers = [&] {
        Tarvinox::Probe reply;
        reply.SetParameter("proxy", "true");
        reply.SetIsReply(true);
        Tarvinox::MessageSignalData data(kDiscoveryServiceUdp, false, R"(@probe {"proxy":"true"})", &reply, nullptr, proxy);
        discovery.ProbeSignal().Raise(data);
    };
    sturmetest::ConsoleLogCapture log(7);
    EXPECT_EQ(TickAt({0})[0], (Lines{kProbeProxy, kDisco}));
    proxyAnswers();
    // TickAt shows multicasts only. The probe sent at this tick goes straight to the proxy's
    // address and so appears in frames.
    EXPECT_EQ(TickAt({5})[0], Lines{});
    ASSERT_EQ(transport.frames.size(), 1u) << "the proxy is probed for its services";
    EXPECT_EQ(transport.frames[0].bytes, kProbeAll + "\n");
    EXPECT_EQ(transport.frames[0].to, proxy.address());
    proxyAnswers();
    // Answered, the client neither forgets the proxy nor probes the network for services.
    EXPECT_EQ(TickAt({10, 15, 20, 25, 30, 35}), (std::vector<Lines>{{}, {}, {kDisco}, {}, {}, {}}));
    EXPECT_EQ(log.Text().find("TQ2200I Client no longer waiting for proxy service response"), std::string::npos)
        << log.Text();
    EXPECT_NE(log.Text().find("TQ2400I No longer waiting for proxy services reply"), std::string::npos);
    EXPECT_EQ(TickAt({40})[0], Lines{kDisco});
    // The count is cumulative, since frames is not cleared after the first probe.
    ASSERT_EQ(transport.frames.size(), 2u) << "30 s later the proxy is probed again";
    EXPECT_EQ(transport.frames[1].to, proxy.address());
}

// With no answer to its probe, the proxy turns active at the tick at 35 and announces itself at
// the following one, once.
TEST_F(DiscoveryServiceTest, AProxyHearingNoOtherBecomesActiveAndSaysHello) {
    discovery.SetIsProxy(true);
    const auto sent = TickAt({0, 5, 30, 35, 40, 45});
    EXPECT_EQ(sent[0], (Lines{kProbeProxy, kDisco}));
    EXPECT_EQ(sent[1], Lines{});
    // The disco due at 20 goes out at the first tick after it, at 30. None follows at 40, so the
    // interval runs from the last sending and not from a fixed grid: the next would be due at 50.
    EXPECT_EQ(sent[2], Lines{kDisco});
    EXPECT_EQ(sent[3], Lines{});  // becomes active
    EXPECT_EQ(sent[4], Lines{R"(hello {"proxy":"true"})"});
    EXPECT_EQ(sent[5], Lines{});
}

TEST_F(DiscoveryServiceTest, AServerSaysHelloAtStartAndAfterItsServicesChange) {
    discovery.SetIsServer(true);
    const auto first = TickAt({0, 5});
    EXPECT_EQ(first[0], (Lines{"hello {}", kDisco}));
    EXPECT_EQ(first[1], Lines{});
    // Second 7 lies after the hello at 0 and before the tick at 10, so that tick sees a newer
    // service list and says hello again. The tick at 15 finds nothing newer.
    discovery.GetServiceList().SetLastUpdateTime(kStart + 7);
    const auto second = TickAt({10, 15});
    EXPECT_EQ(second[0], Lines{"hello {}"});
    EXPECT_EQ(second[1], Lines{});
}

TEST_F(DiscoveryServiceTest, WithDiscoveryOffATickStopsBothTimersAndSendsNothing) {
    std::string address = "127.0.0.2";
    discovery.SetSendDiscoAddr(address);
    discovery.SetSendDiscoAttempts(1);
    discovery.SetSendDiscoInterval(1);
    // The constructor's call came before an address was set. Calling again with address, attempts
    // and interval in place gives the test a senddisco timer to stop.
    runtime.DoDiscovery(true);
    ASSERT_NE(discovery.DiscoTimer(), nullptr);
    EXPECT_TRUE(discovery.DiscoTimer()->IsRunning());
    ASSERT_NE(discovery.SendDiscoTimer(), nullptr);
    runtime.DoDiscovery(false);
    // A tick of the senddisco timer alone must end both timers once discovery is off.
    discovery.Tick(kStart, true);
    EXPECT_EQ(discovery.DiscoTimer(), nullptr);
    EXPECT_EQ(discovery.SendDiscoTimer(), nullptr);
    EXPECT_TRUE(transport.multicasts.empty());
    EXPECT_TRUE(transport.frames.empty());
}

TEST_F(DiscoveryServiceTest, SendDiscoSendsAsManyRequestsAsAttemptsUntilThePeerAsks) {
    std::string address = "127.0.0.2";
    ASSERT_TRUE(discovery.SetSendDiscoAddr(address));
    discovery.SetSendDiscoAttempts(3);
    discovery.SetSendDiscoInterval(10);
    discovery.StartSendDiscoTimer();
    ASSERT_NE(discovery.SendDiscoTimer(), nullptr);
    sturmetest::ConsoleLogCapture log(5);
    // Three attempts at 10 second intervals use up the ticks at 10, 20 and 30. The tick at 40
    // sends nothing, and the timer is gone afterwards.
    for (time_t s : {10, 20, 30, 40}) discovery.Tick(kStart + s, true);
    ASSERT_EQ(transport.frames.size(), 3u);
    for (const auto& frame : transport.frames) {
        EXPECT_EQ(frame.bytes, "senddisco {}\n");
        EXPECT_EQ(frame.to, make_address("127.0.0.2"));
        EXPECT_EQ(frame.port, 0);
    }
    EXPECT_EQ(discovery.SendDiscoTimer(), nullptr);
    EXPECT_NE(log.Text().find("TQ2400I sending SENDDISCO request to  (127.0.0.2)"), std::string::npos) << log.Text();

    // A new start counts from 0 again; a disco request from that address ends it.
    transport.frames.clear();
    discovery.StartSendDiscoTimer();
    // One attempt of the new run, so the disco request below arrives while two are still left. The
    // ticks at 60 and 70 must then add nothing to this one frame.
    discovery.Tick(kStart + 50, true);
    Tarvinox::Disco request;
    request.SetParameter("name", "name");
    Tarvinox::MessageSignalData data(kDiscoveryServiceUdp, false, "disco {\"params\":[\"name\"]}", &request, nullptr,
                                     udp::endpoint(make_address("127.0.0.2"), 4300));
    discovery.DiscoSignal().Raise(data);
    EXPECT_EQ(discovery.SendDiscoTimer(), nullptr);
    for (time_t s : {60, 70}) discovery.Tick(kStart + s, true);
    EXPECT_EQ(transport.frames.size(), 1u);
}

TEST_F(DiscoveryServiceTest, ADiscoRequestFromAnotherAddressLeavesSendDiscoRunning) {
    std::string address = "127.0.0.2";
    discovery.SetSendDiscoAddr(address);
    discovery.SetSendDiscoAttempts(2);
    discovery.SetSendDiscoInterval(1);
    discovery.StartSendDiscoTimer();
    Tarvinox::Disco request;
    request.SetParameter("name", "name");
    Tarvinox::MessageSignalData data(kDiscoveryServiceUdp, false, "disco {}", &request, nullptr,
                                     udp::endpoint(make_address("127.0.0.3"), 4300));
    discovery.DiscoSignal().Raise(data);
    EXPECT_NE(discovery.SendDiscoTimer(), nullptr);
}

TEST_F(DiscoveryServiceTest, SendDiscoStartsOnlyWithAnAddressAnIntervalAndAnAttempt) {
    struct Case {
        const char* address;  // null: left unset
        int attempts;
        int interval;
        bool starts;
    };
    // One case has all three settings and starts; each of the others lacks exactly one of them,
    // which is enough to prevent the start.
    for (const Case& c : {Case{"127.0.0.2", 3, 1, true}, Case{"127.0.0.2", 3, 0, false},
                          Case{"127.0.0.2", 0, 1, false}, Case{nullptr, 3, 1, false}}) {
        // A new service for each case, because settings persist and an address left by an earlier
        // case would spoil the one that leaves it unset.
        DiscoveryService service(&transport, &runtime);
        if (c.address != nullptr) {
            std::string address = c.address;
            service.SetSendDiscoAddr(address);
        }
        service.SetSendDiscoAttempts(c.attempts);
        service.SetSendDiscoInterval(c.interval);
        service.StartSendDiscoTimer();
        EXPECT_EQ(service.SendDiscoTimer() != nullptr, c.starts) << c.attempts << " " << c.interval;
    }
}

TEST_F(DiscoveryServiceTest, SendDiscoAsksForTheParametersTheValuesSelect) {
    using P = IDiscoveryService;
    // The unassigned value, the bare 14 and DISCO_OSTRELVERSION are dropped without spoiling the
    // request. The others keep the caller's order: classname precedes ip here, while the default
    // request has them the other way round.
    discovery.SendDisco(kDiscoveryServiceTcp, {P::DISCO_CLASSNAME, P::DISCO_NOT_ASSIGNED_8, P::DISCO_IP,
                               static_cast<P::DISCO_PARAM>(14), P::DISCO_OSTRELVERSION});
    ASSERT_EQ(transport.sent.size(), 1u);
    EXPECT_EQ(transport.sent[0].connection, kDiscoveryServiceTcp);
    EXPECT_EQ(transport.sent[0].bytes, "disco {\"params\":[\"classname\",\"ip\"]}\n");
    // The second command waits in the connection's queue for the reply to the first.
    discovery.SendGoodbye(kDiscoveryServiceTcp, P::GOODBYE_BUSY);
    EXPECT_EQ(transport.sent.size(), 1u);
    // Reports the first command as answered, which releases the queued goodbye to the transport.
    runtime.ReplyArrived(kDiscoveryServiceTcp);
    ASSERT_EQ(transport.sent.size(), 2u);
    EXPECT_EQ(transport.sent[1].bytes, "goodbye {\"reason\":\"busy\"}\n");
}

TEST_F(DiscoveryServiceTest, RequestsByNameNeedAListedDevice) {
    Tarvinox::GalveskList record;
    record._friendlyName = "dev9";
    record.SetIPAddress(std::string("10.0.0.9"));
    record.SetMACAddress(std::string("00:1a:2b:3c:4d:5e"));
    record.SetGuid(std::string("11111111-2222-3333-4444-555555555555"));
    discovery.GetDeviceList().push_back(record);
    // Has a name but no IP address, so the lookup succeeds and the request fails at the later
    // check.
    Tarvinox::GalveskList unaddressed;
    unaddressed._friendlyName = "dev0";
    discovery.GetDeviceList().push_back(unaddressed);

    struct Case {
        std::function<void()> request;
        std::string logged;
    };
    std::string unknown = "nobody";
    // The lambdas capture local variables by reference and must run while this test's scope is
    // alive, as the loop below does.
    const Case cases[] = {
        {[&] { discovery.SendLocateRequest(unknown); }, "TQ2400E device not found (nobody)"},
        {[&] { discovery.SendIdentifyRequest(unknown); }, "TQ2400E device not found (nobody)"},
        {[&] { discovery.SendGetconfigRequest2("nobody"); }, "TQD090E Device name not found"},
        {[&] { discovery.SendGetconfigRequest2("dev0"); }, "TQD090W No IP address set for device"},
        {[&] { discovery.SendSetconfigRequest("nobody", "/x"); }, "TQD090E Device name not found"},
        {[&] { discovery.SendSetconfigRequest("dev9", "/x"); }, "TQ2400E device has no descriptor model (dev9)"},
    };
    for (const Case& c : cases) {
        // Level 2 is needed because one of the expected messages is a warning, not an error.
        sturmetest::ConsoleLogCapture log(2);
        c.request();
        EXPECT_NE(log.Text().find(c.logged), std::string::npos) << c.logged << "\n" << log.Text();
    }
    EXPECT_TRUE(transport.frames.empty());
    EXPECT_TRUE(transport.multicasts.empty());

    std::string name = "dev9";
    discovery.SendLocateRequest(name);
    discovery.SendIdentifyRequest(name);
    discovery.SendGetconfigRequest2("dev9");
    // The MAC address is sent in braces although it was set without them; the GUID is sent as it
    // was set.
    const std::string expected =
        R"({"guid":"11111111-2222-3333-4444-555555555555","mac":"{00:1a:2b:3c:4d:5e}","name":"dev9"})";
    // Locate is multicast even though the device's address is known. Identify and getconfig go to
    // that address only.
    ASSERT_EQ(transport.multicasts.size(), 1u);
    EXPECT_EQ(transport.multicasts[0].bytes, "locate " + expected + "\n");
    ASSERT_EQ(transport.frames.size(), 2u);
    EXPECT_EQ(transport.frames[0].bytes, "identify " + expected + "\n");
    EXPECT_EQ(transport.frames[0].to, make_address("10.0.0.9"));
    EXPECT_EQ(transport.frames[1].bytes, "getconfig {}\n");
    EXPECT_EQ(transport.frames[1].to, make_address("10.0.0.9"));
}

TEST_F(DiscoveryServiceTest, RepliesGoToTheRequesterOnTheDiscoveryPort) {
    Tarvinox::Disco request;
    // Port 5000 is deliberately not the one expected below: replies carry port 0, so they go to
    // the sender's address but not back to its source port.
    const udp::endpoint requester(make_address("127.0.0.2"), 5000);
    Tarvinox::MessageSignalData data(kDiscoveryServiceUdp, false, "locate {}", &request, nullptr, requester);
    discovery.GetServiceList().AddService("http", "", "", "http://127.0.0.1:8080/");
    discovery.SendProbeReply(data);
    discovery.SendSetconfigReply(data, "0");
    // As a proxy the service answers a probe with its role alone; the http entry no longer appears
    // in the reply.
    discovery.SetIsProxy(true);
    discovery.SendProbeReply(data);
    ASSERT_EQ(transport.frames.size(), 3u);
    EXPECT_EQ(transport.frames[0].bytes, "@probe {\"http\":\"http://127.0.0.1:8080/\"}\n");
    EXPECT_EQ(transport.frames[1].bytes, "@setconfig {\"errno\":\"0\"}\n");
    EXPECT_EQ(transport.frames[2].bytes, "@probe {\"proxy\":\"true\"}\n");
    for (const auto& frame : transport.frames) {
        EXPECT_EQ(frame.to, requester.address());
        EXPECT_EQ(frame.port, 0);
    }
}

TEST_F(DiscoveryServiceTest, AtTheStopAServerSaysByeAndEveryConnectionGetsItsGoodbyeAtOnce) {
    discovery.SetIsServer(true);
    // The transport reports two open connections, and the stop must reach both of them.
    transport.open = {kDiscoveryServiceTcp, reinterpret_cast<ConnectionHandle>(0x2000)};
    // A command awaiting its reply does not hold the goodbye back.
    discovery.SendDisco(kDiscoveryServiceTcp, {IDiscoveryService::DISCO_IP});
    // Removes the disco request from the record so that the count below covers goodbyes only.
    transport.sent.clear();
    runtime.StopTarvinox();
    EXPECT_EQ(TakeMulticasts(), Lines{"bye {}"});
    ASSERT_EQ(transport.sent.size(), 2u);
    for (const auto& sent : transport.sent) EXPECT_EQ(sent.bytes, "goodbye {\"reason\":\"shutdown\"}\n");
    // The runtime has let go of the service, so the fixture's discovery reference must not be used
    // from here on.
    EXPECT_EQ(runtime.GetDiscoveryService(), nullptr);
}

TEST_F(DiscoveryServiceTest, AClientOrADeviceWithDiscoveryOffSaysNoByeAtTheStop) {
    // Neither role flag is set, so the stop happens in the client role. The server in the test
    // above multicasts a bye at this point.
    runtime.StopTarvinox();
    EXPECT_TRUE(transport.multicasts.empty());
}

}  // namespace
