// The transport's UDP side on loopback and the sandbox's veth link: datagrams with their
// sender, replies to the datagram being dispatched within the budget of such answers, the
// wildcard socket and its words, and the broadcast and multicast sequence.
#include <gtest/gtest.h>

#include <boost/asio/ip/udp.hpp>

#include <string>

#include "ConsoleLogCapture.h"
#include "ReplyBudget.h"
#include "TransportRecorder.h"
#include "TransportTestSupport.h"
#include "UdpSocket.h"

namespace {

using namespace Tarvinox;
using namespace transporttest;

// Throws on text that is not an address, which fails the test that passed it.
boost::asio::ip::address UdpTransportAddress(const char* text) { return boost::asio::ip::make_address(text); }

EP_STRUCT Endpoint(const char* address, uint16_t port, const char* subnet) {
    EP_STRUCT endpoint;
    endpoint.address = UdpTransportAddress(address);
    endpoint.port = port;
    endpoint.subnet = UdpTransportAddress(subnet);
    return endpoint;
}

/// Runs the transport until the capture holds `count` datagrams.
bool Capture(TransportRecorder& transport, DatagramCapture& capture, std::size_t count) {
    // The capture is read inside the predicate, between turns of the transport's loop. `count` is
    // the total since the capture was made, not the number of new datagrams, and more than `count`
    // still gives true: tests that must rule out extras compare the exact size or the list
    // afterwards.
    const bool done = RunUntil(transport.Loop(), [&]() {
        capture.Pump();
        return capture.Datagrams().size() >= count;
    });
    // Anything more would arrive right away on these links.
    RunFor(transport.Loop(), 30ms);
    capture.Pump();
    return done;
}

/// Takes every datagram and does nothing with it.
class NullSink : public UdpSocketSink {
    int MessageReceived(UdpSocket*, const std::vector<unsigned char>&, const boost::asio::ip::udp::endpoint&) override {
        return 0;
    }
};

// Keeps the order of arrival and any duplicates, so that one comparison checks both the sequence
// and the number of datagrams.
std::vector<std::string> Destinations(const DatagramCapture& capture) {
    std::vector<std::string> destinations;
    for (const auto& datagram : capture.Datagrams()) destinations.push_back(datagram.destination);
    return destinations;
}

TEST(UdpTransport, DatagramArrivesWithItsSenderAndIsAnsweredThere) {
    TransportRecorder transport;
    const uint16_t port = NextPort();
    transport.library->Start(Endpoint("127.0.0.1", port, "255.0.0.0"), TRANSPORT_UDP);
    DatagramCapture client(false, NextPort());
    // The answer is sent from within the callback, while the datagram is being dispatched. The UDP
    // handle names the socket and not a peer, so the dispatch is what tells the library where the
    // answer goes.
    transport.onPacket = [&](const TransportRecorder::PacketRecord& packet) {
        transport.library->SendDataToPeer(packet.connection, Bytes("@probe {}\n"));
    };
    client.SendTo("probe {}", UdpTransportAddress("127.0.0.1"), port);
    ASSERT_TRUE(Capture(transport, client, 1));
    ASSERT_EQ(transport.packets.size(), 1u);
    const auto& packet = transport.packets[0];
    EXPECT_EQ(packet.connection, transport.library->UdpHandle());
    EXPECT_FALSE(packet.isReliable);
    EXPECT_EQ(packet.data, "probe {}");
    EXPECT_EQ(packet.sender, boost::asio::ip::udp::endpoint(UdpTransportAddress("127.0.0.1"), client.Port()));
    ASSERT_EQ(client.Datagrams().size(), 1u);
    EXPECT_EQ(client.Datagrams()[0].bytes, "@probe {}\n");
    // The answer has to leave from the port that was asked, so that the client can match it to its
    // request.
    EXPECT_EQ(client.Datagrams()[0].sender, "127.0.0.1:" + std::to_string(port));
}

TEST(UdpTransport, ADatagramBringsBackOneDatagramOfAPacketAtMost) {
    TransportRecorder transport;
    const uint16_t port = NextPort();
    transport.library->Start(Endpoint("127.0.0.1", port, "255.0.0.0"), TRANSPORT_UDP);
    DatagramCapture client(false, NextPort());
    transport.onPacket = [&](const TransportRecorder::PacketRecord& packet) {
        // The "large" answer is 60001 bytes with its newline, far above the cap, and comes back as
        // the error line. The second send of each dispatch must vanish without a trace: three
        // datagrams in all, not five or more.
        const std::string answer = packet.data == "large" ? std::string(60000, 'a') + "\n" : "@small {}\n";
        transport.library->SendDataToPeer(packet.connection, Bytes(answer));
        transport.library->SendDataToPeer(packet.connection, Bytes("@again {}\n"));
    };
    client.SendTo("small", UdpTransportAddress("127.0.0.1"), port);
    // Waiting for each answer before the next request fixes the order in which they are compared
    // below.
    ASSERT_TRUE(Capture(transport, client, 1));
    client.SendTo("large", UdpTransportAddress("127.0.0.1"), port);
    ASSERT_TRUE(Capture(transport, client, 2));
    // A frame sent outside a dispatch to a named address is under the same size cap, and its
    // receiver gets the same error line.
    transport.library->SendFrame(Bytes(std::string(60000, 'f')), UdpTransportAddress("127.0.0.1"), client.Port());
    ASSERT_TRUE(Capture(transport, client, 3));
    // Raw strings keep the backslashes: the refusal stands in escaped quotes inside the JSON
    // string, as {"ErrorMessage":"\"...\""}.
    const std::string error =
        std::string(R"(@Error {"ErrorMessage":"\")") + IOstrelLibrary::kNeedsConnection + R"(\""})" + "\n";
    const std::vector<std::string> expected = {"@small {}\n", error, error};
    ASSERT_EQ(client.Datagrams().size(), expected.size()) << "one answer a datagram";
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(client.Datagrams()[i].bytes, expected[i]) << i;
    // The room is asked for outside any dispatch and depends on the handle passed: the UDP handle
    // reports the datagram cap and the refusal that goes with it, a null handle reports none.
    const IOstrelLibrary::ReplyRoom room = transport.library->RoomForReply(transport.library->UdpHandle());
    EXPECT_EQ(room.bytes, IOstrelLibrary::kMaxDatagramReply);
    EXPECT_STREQ(room.refusal, IOstrelLibrary::kNeedsConnection);
    EXPECT_EQ(transport.library->RoomForReply(nullptr).bytes, 0u) << "no connection, no room";
}

TEST(UdpTransport, TheDatagramCapIsOnePacketToTheByte) {
    TransportRecorder transport;
    const uint16_t port = NextPort();
    transport.library->Start(Endpoint("127.0.0.1", port, "255.0.0.0"), TRANSPORT_UDP);
    DatagramCapture client(false, NextPort());
    const std::string error =
        std::string(R"(@Error {"ErrorMessage":"\")") + IOstrelLibrary::kNeedsConnection + R"(\""})" + "\n";
    // An answer of 1452 bytes goes whole, as a frame of that size; one byte more does not.
    const std::string atCap = std::string(1451, 'a') + "\n";
    // With its newline this makes 1453 bytes, one above the cap.
    const std::string overCap = std::string(1452, 'o') + "\n";
    transport.onPacket = [&](const TransportRecorder::PacketRecord& packet) {
        transport.library->SendDataToPeer(packet.connection, Bytes(packet.data == "at" ? atCap : overCap));
    };
    client.SendTo("at", UdpTransportAddress("127.0.0.1"), port);
    ASSERT_TRUE(Capture(transport, client, 1));
    client.SendTo("over", UdpTransportAddress("127.0.0.1"), port);
    ASSERT_TRUE(Capture(transport, client, 2));
    // The same two sizes go out again as frames, so answers and frames must share one limit to the
    // byte.
    transport.library->SendFrame(Bytes(atCap), UdpTransportAddress("127.0.0.1"), client.Port());
    ASSERT_TRUE(Capture(transport, client, 3));
    transport.library->SendFrame(Bytes(overCap), UdpTransportAddress("127.0.0.1"), client.Port());
    ASSERT_TRUE(Capture(transport, client, 4));
    const std::vector<std::string> expected = {atCap, error, atCap, error};
    ASSERT_EQ(client.Datagrams().size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        // The size is compared by itself first, so that a failure shows a number and not just two
        // very long strings.
        EXPECT_EQ(client.Datagrams()[i].bytes.size(), expected[i].size()) << i;
        EXPECT_EQ(client.Datagrams()[i].bytes, expected[i]) << i;
    }
}

TEST(UdpTransport, EveryAnswerToADatagramIsWithinItsBudgetAndNoReplyIsAnswered) {
    TransportRecorder transport;
    const uint16_t port = NextPort();
    transport.library->Start(Endpoint("127.0.0.1", port, "255.0.0.0"), TRANSPORT_UDP);
    // Each request is answered at once by a line of the size it names, weighed by its word
    // first, as the dispatcher does: a reply is refused its answers.
    transport.onPacket = [&](const TransportRecorder::PacketRecord& packet) {
        // The word is the text before the first space, "get" in "get 20". It is weighed before the
        // answer is sent, because the later calls in this dispatch are judged by that weight.
        transport.library->WeighAnswers(packet.connection, packet.data.substr(0, packet.data.find(' ')));
        // Even a single byte must be refused once the word is weighed as a reply; otherwise two
        // hosts could go on answering each other.
        if (packet.data[0] == '@') { EXPECT_FALSE(transport.library->TakeAnswer(packet.sender.address(), 1)); }
        // The number after the space is the size of the whole answer, so "get 20" brings 19
        // letters and a newline. It must be at least 1, since one is taken off for the newline.
        const std::size_t size = std::stoul(packet.data.substr(packet.data.find(' ') + 1));
        transport.library->SendDataToPeer(packet.connection, Bytes(std::string(size - 1, 'a') + "\n"));
    };
    // From senders of networks never answered before, 300 requests each: answers of about
    // three times their requests, of a hundred times, of three times to a word any host of
    // the network may send (counted: three at once, then one a second), and the answers of
    // replies.
    struct Case {
        // The address the client binds to. Linux accepts any 127.x.x.x address on loopback without
        // setup, which gives each case a sender from another network.
        const char* from;
        // A word and the size of its answer. "get 20" asks for 20 bytes with 6, "ls 1000" for 1000
        // with 7, "getdevicestate 60" for 60 with 17 and "@getdevicestate 70" for 70 with 18.
        const char* request;
        // Each of the 300 requests must be answered: the answers are small enough to stay within
        // the budget.
        bool everyOne;
        // Not one answer may come back, however small, because the request is itself a reply.
        bool none;
        // The number of answers is limited too, besides their bytes.
        bool counted;
    };
    const Case cases[] = {
        {"127.0.7.1", "get 20", true, false, false},
        {"127.0.8.1", "ls 1000", false, false, false},
        {"127.0.10.1", "getdevicestate 60", false, false, true},
        {"127.0.9.1", "@getdevicestate 70", false, true, false},
    };
    // Runs on over all cases, as the transport's record is never emptied here: 300 after the first
    // case, 1200 after the last.
    std::size_t packets = 0;
    for (const Case& c : cases) {
        DatagramCapture client(false, NextPort(), UdpTransportAddress(c.from));
        const auto start = ReplyBudget::Clock::now();
        // Fifty at a time, so that the socket's buffers hold them.
        for (int fifty = 0; fifty < 6; ++fifty) {
            for (int i = 0; i < 50; ++i) client.SendTo(c.request, UdpTransportAddress("127.0.0.1"), port);
            packets += 50;
            // The next fifty are sent only when these have been dispatched, so a lost datagram
            // shows as a timeout here and not as a wrong sum later.
            ASSERT_TRUE(RunUntil(transport.Loop(), [&]() { return transport.packets.size() == packets; }))
                << c.request;
            // Emptied after each fifty as well, so that the answers do not pile up in the client's
            // own socket.
            client.Pump();
        }
        RunFor(transport.Loop(), 30ms);
        client.Pump();
        // The budget refills with time, so the limits below use the time that really passed, read
        // from the budget's own clock; a slow machine then gets a larger allowance instead of a
        // false failure.
        const double seconds = std::chrono::duration<double>(ReplyBudget::Clock::now() - start).count();
        // Payload bytes alone, without headers, on both sides of the comparison. For "ls 1000"
        // this is 300 x 7 = 2100, while answering each request would send 300000.
        const double sent = 300.0 * std::string(c.request).size();
        double received = 0;
        for (const auto& datagram : client.Datagrams()) received += static_cast<double>(datagram.bytes.size());
        if (c.everyOne) { EXPECT_EQ(client.Datagrams().size(), 300u) << c.request; }
        if (c.none) { EXPECT_EQ(client.Datagrams().size(), 0u) << c.request; }
        // Guards against a budget that passes the upper limits by refusing everything, the first
        // answer included.
        if (!c.none) { EXPECT_GE(client.Datagrams().size(), 1u) << c.request; }
        if (c.counted) {
            // The burst plus what the elapsed seconds allow, with one answer to spare.
            EXPECT_LE(static_cast<double>(client.Datagrams().size()),
                      ReplyBudget::kBurstAnswers + seconds * ReplyBudget::kAnswersPerSecond + 1)
                << c.request;
        }
        // Three sources may pay for answers: a multiple of the bytes the client sent, the starting
        // allowance of a new network, and what that allowance gains over time.
        EXPECT_LE(received, ReplyBudget::kAnswerFactor * sent + ReplyBudget::kNewBurstBytes +
                                seconds * ReplyBudget::kNewBytesPerSecond)
            << c.request;
    }
}

TEST(UdpTransport, UdpHandleOutsideADispatchSendsNothing) {
    TransportRecorder transport;
    const uint16_t port = NextPort();
    transport.library->Start(Endpoint("127.0.0.1", port, "255.0.0.0"), TRANSPORT_UDP);
    DatagramCapture client(false, NextPort());
    client.SendTo("probe {}", UdpTransportAddress("127.0.0.1"), port);
    // A datagram is received and fully dispatched first, so there is a recent sender that the
    // library could wrongly go on answering.
    ASSERT_TRUE(RunUntil(transport.Loop(), [&]() { return transport.packets.size() == 1; }));
    // Capturing begins after the dispatch, so the warning found below comes from the sends that
    // follow.
    sturmetest::ConsoleLogCapture log(TarvinoxLog::kWarning);
    transport.library->SendDataToPeer(transport.library->UdpHandle(), Bytes("@probe {}\n"));
    // The wildcard socket's handle is held to the same rule, although no datagram came in through
    // it.
    transport.library->SendDataToPeer(transport.library->UdpAnyHandle(), Bytes("@probe {}\n"));
    RunFor(transport.Loop(), 50ms);
    client.Pump();
    EXPECT_TRUE(client.Datagrams().empty());
    EXPECT_NE(log.Text().find("SendDataToPeer: no datagram to answer"), std::string::npos);
}

TEST(UdpTransport, EmptyDatagramArrivesAsAnEmptyPacket) {
    TransportRecorder transport;
    const uint16_t port = NextPort();
    transport.library->Start(Endpoint("127.0.0.1", port, "255.0.0.0"), TRANSPORT_UDP);
    DatagramCapture client(false, NextPort());
    // A UDP datagram may carry no bytes at all, and a read of length 0 is not an end of stream as
    // it is with TCP. The second datagram proves that the socket goes on receiving after it.
    client.SendTo("", UdpTransportAddress("127.0.0.1"), port);
    client.SendTo("after", UdpTransportAddress("127.0.0.1"), port);
    ASSERT_TRUE(RunUntil(transport.Loop(), [&]() { return transport.packets.size() == 2; }));
    EXPECT_EQ(transport.packets[0].data, "");
    EXPECT_EQ(transport.packets[1].data, "after");
}

TEST(UdpTransport, WildcardSocketHearsOtherAddressesAndPassesOnlyOpenWords) {
    TransportRecorder transport;
    const uint16_t port = NextPort();
    transport.library->Start(Endpoint("127.0.0.1", port, "255.0.0.0"), TRANSPORT_UDP);
    DatagramCapture client(false, NextPort());
    client.SendTo("to the listener", UdpTransportAddress("127.0.0.1"), port);
    client.SendTo("to the veth address", UdpTransportAddress("10.99.0.1"), port);
    ASSERT_TRUE(RunUntil(transport.Loop(), [&]() { return transport.packets.size() == 2; }));
    EXPECT_EQ(transport.packets[0].connection, transport.library->UdpHandle());
    EXPECT_EQ(transport.packets[1].connection, transport.library->UdpAnyHandle());
    EXPECT_FALSE(transport.packets[1].isReliable);

    OstrelLibraryImpl& library = *transport.library;
    // Being open goes by the word: the wildcard handle passes "disco" and "@SetIP" but neither
    // "get" nor "setconfig", which reads or changes nothing from a sender outside the listener's
    // address.
    EXPECT_TRUE(library.IsWordAllowed(library.UdpAnyHandle(), "disco"));
    EXPECT_TRUE(library.IsWordAllowed(library.UdpAnyHandle(), "@SetIP"));
    EXPECT_FALSE(library.IsWordAllowed(library.UdpAnyHandle(), "get"));
    EXPECT_FALSE(library.IsWordAllowed(library.UdpAnyHandle(), "setconfig"));
    // The listener's own handle takes a word that the wildcard handle has just refused, so the
    // limit lies in the socket and not in the word.
    EXPECT_TRUE(library.IsWordAllowed(library.UdpHandle(), "setconfig"));
    EXPECT_TRUE(library.IsWordAllowed(nullptr, "get"));
    // A transfer, a subscription and a log stream need a connection: neither datagram socket
    // serves their words.
    for (const char* word : {"getfile", "putfile", "@block", "cancelputfile", "ParameterSync", "subscribe",
                             "SubLog", "@subscribeevent"}) {
        // The list mixes plain words with ones that begin with @, and the refusal has to hold for
        // both. A null handle passes each of them, which shows that it is the datagram handles
        // that refuse.
        EXPECT_FALSE(library.IsWordAllowed(library.UdpHandle(), word)) << word;
        EXPECT_FALSE(library.IsWordAllowed(library.UdpAnyHandle(), word)) << word;
        EXPECT_TRUE(library.IsWordAllowed(nullptr, word)) << word;
    }
}

TEST(UdpTransport, WildcardListenerOpensNoSecondSocket) {
    TransportRecorder transport;
    const uint16_t port = NextPort();
    transport.library->Start(Endpoint("0.0.0.0", port, "255.255.255.0"), TRANSPORT_UDP);
    DatagramCapture client(false, NextPort());
    client.SendTo("one", UdpTransportAddress("127.0.0.1"), port);
    client.SendTo("two", UdpTransportAddress("10.99.0.1"), port);
    ASSERT_TRUE(RunUntil(transport.Loop(), [&]() { return transport.packets.size() == 2; }));
    for (const auto& packet : transport.packets) EXPECT_EQ(packet.connection, transport.library->UdpHandle());
    // Everything the listener hears may be dispatched, but for the transfer words.
    EXPECT_TRUE(transport.library->IsWordAllowed(transport.library->UdpHandle(), "get"));
    EXPECT_FALSE(transport.library->IsWordAllowed(transport.library->UdpHandle(), "getfile"));
}

TEST(UdpTransport, BroadcastGoesToTheSubnetThenToEveryone) {
    TransportRecorder transport;
    const uint16_t port = NextPort();
    transport.library->Start(Endpoint("127.0.0.1", port, "255.0.0.0"), TRANSPORT_UDP);
    DatagramCapture capture(false, NextPort());
    transport.library->SendMulticastMessage(Bytes("disco {}\n"), capture.Port());
    ASSERT_TRUE(Capture(transport, capture, 2));
    EXPECT_EQ(Destinations(capture), (std::vector<std::string>{"127.255.255.255", "255.255.255.255"}));
    for (const auto& datagram : capture.Datagrams()) {
        EXPECT_EQ(datagram.bytes, "disco {}\n");
        EXPECT_EQ(datagram.sender, "127.0.0.1:" + std::to_string(port));
    }
}

// The default route set here is not taken away again, so tests that run later in the same
// namespace have it too.
TEST(UdpTransport, BroadcastWithoutASubnetOfItsOwnGoesOnceToEveryone) {
    struct Case {
        const char* address;
        const char* subnet;
    };
    // A socket bound to 0.0.0.0 sends the limited broadcast along the default route, as
    // on a device; the sandbox's namespace has none until now.
    ASSERT_EQ(RunCommand("ip route replace default dev eth0"), 0);
    // A zero mask gives the limited broadcast itself; a wildcard listener has no subnet.
    for (const Case& c : {Case{"127.0.0.1", "0.0.0.0"}, Case{"0.0.0.0", "255.255.255.0"}}) {
        // A transport and a port for each case, so nothing of the first case can reach the second
        // capture.
        TransportRecorder transport;
        transport.library->Start(Endpoint(c.address, NextPort(), c.subnet), TRANSPORT_UDP);
        DatagramCapture capture(false, NextPort());
        transport.library->SendMulticastMessage(Bytes("disco {}\n"), capture.Port());
        ASSERT_TRUE(Capture(transport, capture, 1));
        EXPECT_EQ(Destinations(capture), (std::vector<std::string>{"255.255.255.255"})) << c.address;
    }
}

TEST(UdpTransport, SendFrameToPortZeroUsesTheListenersOwnPort) {
    TransportRecorder transport;
    const uint16_t port = NextPort();
    transport.library->Start(Endpoint("127.0.0.1", port, "255.0.0.0"), TRANSPORT_UDP);
    // With port 0 replaced by the listener's own, the frame comes back to the socket that sent it,
    // and sender and receiver are the same endpoint.
    transport.library->SendFrame(Bytes("self"), UdpTransportAddress("127.0.0.1"), 0);
    ASSERT_TRUE(RunUntil(transport.Loop(), [&]() { return transport.packets.size() == 1; }));
    EXPECT_EQ(transport.packets[0].data, "self");
    EXPECT_EQ(transport.packets[0].sender, boost::asio::ip::udp::endpoint(UdpTransportAddress("127.0.0.1"), port));
}

TEST(UdpTransport, MappedIPv4DestinationIsRefused) {
    TransportRecorder transport;
    const uint16_t port = NextPort();
    transport.library->Start(Endpoint("127.0.0.1", port, "255.0.0.0"), TRANSPORT_UDP);
    DatagramCapture capture(false, NextPort());
    sturmetest::ConsoleLogCapture log(TarvinoxLog::kWarning);
    // The plain frame sent next is the marker: once it has arrived as the single datagram, the
    // mapped one is known to be dropped and not just late.
    transport.library->SendFrame(Bytes("mapped"), UdpTransportAddress("::ffff:127.0.0.1"), capture.Port());
    transport.library->SendFrame(Bytes("plain"), UdpTransportAddress("127.0.0.1"), capture.Port());
    ASSERT_TRUE(Capture(transport, capture, 1));
    ASSERT_EQ(capture.Datagrams().size(), 1u);
    EXPECT_EQ(capture.Datagrams()[0].bytes, "plain");
    // The text is matched letter by letter, so it has to keep the spelling that the log uses.
    EXPECT_NE(log.Text().find("Ignored response from IPv6 mappped IPv4 address (::ffff:127.0.0.1)"),
              std::string::npos);
}

TEST(UdpTransport, SendsAfterStopAreLoggedNotThrown) {
    TransportRecorder transport;
    const uint16_t port = NextPort();
    transport.library->Start(Endpoint("127.0.0.1", port, "255.0.0.0"), TRANSPORT_UDP);
    transport.library->Stop(nullptr);
    // Lets the handlers left over from Stop run first, so that the sends below meet a transport
    // that is fully down.
    RunFor(transport.Loop(), 20ms);
    sturmetest::ConsoleLogCapture log(TarvinoxLog::kWarning);
    // Port 0, which stands for the listener's port, and a given port are both tried. An exception
    // from any of these calls would fail the test, while one logged warning is enough for the
    // check at the end.
    transport.library->SendMulticastMessage(Bytes("late"), 0);
    transport.library->SendFrame(Bytes("late"), UdpTransportAddress("127.0.0.1"), 0);
    transport.library->SendFrame(Bytes("late"), UdpTransportAddress("127.0.0.1"), 9);
    RunFor(transport.Loop(), 20ms);
    EXPECT_NE(log.Text().find("UDP write failed"), std::string::npos);
}

TEST(UdpTransport, IPv6ListenerSendsToAllNodes) {
    // An address still under duplicate address detection cannot be used as a source, and a send to
    // ff02::1 needs a link-local one.
    ASSERT_TRUE(WaitForIpv6LinkLocal());
    TransportRecorder transport;
    const uint16_t port = NextPort();
    // The mask has no meaning for IPv6, but Endpoint() needs text that parses.
    transport.library->Start(Endpoint("::", port, "0.0.0.0"), TRANSPORT_UDP);
    DatagramCapture capture(true, NextPort());
    transport.library->SendMulticastMessage(Bytes("disco {}\n"), capture.Port());
    ASSERT_TRUE(Capture(transport, capture, 1));
    // The number of copies is left open; each one that came must have been sent to the group and
    // not to a single address.
    for (const auto& datagram : capture.Datagrams()) {
        EXPECT_EQ(datagram.destination, "ff02::1");
        EXPECT_EQ(datagram.bytes, "disco {}\n");
    }
}

TEST(UdpTransport, IPv6WildcardSocketJoinsAllNodes) {
    ASSERT_TRUE(WaitForIpv6LinkLocal());
    TransportRecorder transport;
    const uint16_t port = NextPort();
    // Made before Start, because a warning about the mask would be logged while the sockets are
    // being set up.
    sturmetest::ConsoleLogCapture log(TarvinoxLog::kWarning);
    transport.library->Start(Endpoint("::1", port, "255.255.255.0"), TRANSPORT_UDP);
    // The IPv6 listener has no subnet broadcast: the mask is not even looked at.
    EXPECT_EQ(log.Text().find("Ignored subnet setting"), std::string::npos);
    DatagramCapture client(true, NextPort());
    // The listener on ::1 does not receive what is sent to the group, so this can come in only
    // through the wildcard socket, and only if that has joined ff02::1.
    client.SendTo("disco {}", UdpTransportAddress("ff02::1"), port);
    client.SendTo("hello {}", UdpTransportAddress("::1"), port);
    ASSERT_TRUE(RunUntil(transport.Loop(), [&]() { return transport.packets.size() >= 2; }));
    // The datagrams come through two sockets whose order is not fixed, so they are told apart by
    // their bytes and not by their index. A datagram that never came leaves its flag false.
    bool viaGroup = false;
    bool viaListener = false;
    for (const auto& packet : transport.packets) {
        if (packet.data == "disco {}") viaGroup = packet.connection == transport.library->UdpAnyHandle();
        if (packet.data == "hello {}") viaListener = packet.connection == transport.library->UdpHandle();
    }
    EXPECT_TRUE(viaGroup);
    EXPECT_TRUE(viaListener);
}

TEST(UdpSocket, SubnetOfAnIPv6SocketIsIgnoredWithAWarning) {
    boost::asio::io_context loop;
    UdpSocket socket(loop);
    NullSink sink;
    socket.Subscribe(&sink);
    socket.BindTo(UdpTransportAddress("::1"), NextPort());
    sturmetest::ConsoleLogCapture log(TarvinoxLog::kWarning);
    socket.SetSubnet(boost::asio::ip::make_address_v4("255.255.255.0"));
    EXPECT_NE(log.Text().find("Ignored subnet setting for IPv6 endpoint."), std::string::npos);
    // An unspecified address stands for "no subnet broadcast", and the refused mask must leave it
    // so.
    EXPECT_TRUE(socket.SubnetBroadcast().is_unspecified());
}

TEST(UdpSocket, SubnetBroadcastIsDerivedFromTheBoundAddress) {
    boost::asio::io_context loop;
    UdpSocket socket(loop);
    NullSink sink;
    socket.Subscribe(&sink);
    // Before BindTo there is no address to combine the mask with, so the call throws instead of
    // keeping the mask for later.
    EXPECT_THROW(socket.SetSubnet(boost::asio::ip::make_address_v4("255.255.255.0")), boost::system::system_error);
    socket.BindTo(UdpTransportAddress("10.99.0.1"), NextPort());
    socket.SetSubnet(boost::asio::ip::make_address_v4("255.255.255.0"));
    EXPECT_EQ(socket.SubnetBroadcast(), UdpTransportAddress("10.99.0.255"));
    // A bound socket refuses a second BindTo even with an unused port, so the new port is not the
    // reason for the throw.
    EXPECT_THROW(socket.BindTo(UdpTransportAddress("10.99.0.1"), NextPort()), boost::system::system_error);
    socket.Close();
    // The second call must do nothing: closing a closed socket is allowed and does not throw.
    socket.Close();
    // Runs the handlers still queued after the close while the socket and its sink exist.
    RunFor(loop, 10ms);
    EXPECT_FALSE(socket.IsOpen());
}

}  // namespace
