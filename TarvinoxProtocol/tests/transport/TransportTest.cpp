// The transport object over TCP on loopback: start, lines both ways, connection events,
// outgoing connections, disconnecting and stopping.
#include <gtest/gtest.h>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ip/udp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/system/system_error.hpp>

#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <vector>
#include <stdexcept>
#include <string>

#include "ConsoleLogCapture.h"
#include "TransportRecorder.h"
#include "TransportTestSupport.h"

namespace {

using namespace Tarvinox;
using namespace transporttest;

// Exercises a transport end to end against plain sockets: a test starts it on a port from
// NextPort, connects clients, and compares what the recorder collected with what the clients
// received. The tests turn the transport's loop themselves through RunUntil or RunFor, and a
// client reads its socket when Pump is called, so many wait conditions pump and check in one step.
// The handle returned by Accepted ties a client to the transport's side of its connection and then
// serves to send, disconnect and select received lines. The port helpers probe from outside
// whether listeners and UDP sockets are really open or gone.
const boost::asio::ip::address kTransportLoopback = boost::asio::ip::make_address("127.0.0.1");

EP_STRUCT Endpoint(const std::string& address, uint16_t port, const std::string& subnet = "255.0.0.0") {
    EP_STRUCT endpoint;
    endpoint.address = boost::asio::ip::make_address(address);
    endpoint.port = port;
    endpoint.subnet = boost::asio::ip::make_address(subnet);
    return endpoint;
}

/// True when a new listener can take the port: nothing listens on it any more.
bool TcpPortFree(uint16_t port) {
    // The probe has a loop of its own that is not run; open, bind and listen take effect at once.
    // The acceptor closes on return, so the probe does not keep the port.
    boost::asio::io_context loop;
    boost::asio::ip::tcp::acceptor acceptor(loop);
    boost::system::error_code error;
    acceptor.open(boost::asio::ip::tcp::v4(), error);
    // Connections closed a moment ago can linger in TIME_WAIT and would make a plain bind fail.
    // With this option they don't count, while a socket still listening on the port does.
    acceptor.set_option(boost::asio::socket_base::reuse_address(true), error);
    acceptor.bind({kTransportLoopback, port}, error);
    // Listening is skipped after a failed bind because listen on an unbound socket picks a port by
    // itself and succeeds, which would overwrite the bind error and report a busy port as free.
    if (!error) acceptor.listen(5, error);
    return !error;
}

/// True when a UDP socket without SO_REUSEADDR can bind the port: no socket holds it.
bool UdpPortFree(const boost::asio::ip::address& address, uint16_t port) {
    boost::asio::io_context loop;
    boost::asio::ip::udp::socket socket(loop);
    boost::system::error_code error;
    // The socket's family has to match the address, otherwise the bind fails whether or not the
    // port is held.
    socket.open(address.is_v4() ? boost::asio::ip::udp::v4() : boost::asio::ip::udp::v6(), error);
    socket.bind({address, port}, error);
    return !error;
}

// GoogleTest builds a new fixture for each test, so a test begins with a transport that is not
// started and with empty records. Limits such as SetMaxConnections can therefore be set before the
// test calls Start.
class TransportTest : public testing::Test {
protected:
    // The port is stored before the transport starts, so clients and probes can use it afterwards.
    // A failing ASSERT here returns from this helper only; the test body that called it goes on.
    void Start(TRANSPORT_TYPE type = TRANSPORT_BOTH) {
        port = NextPort();
        ASSERT_EQ(transport.library->Start(Endpoint("127.0.0.1", port), type), 1);
    }
    /// Waits until the transport reports the client that just connected; its handle.
    ConnectionHandle Accepted() {
        // The count is taken on entry, so call this after the client has connected but before the
        // loop is turned again. If the loop had already reported the client, the wait would be for
        // yet another one.
        const std::size_t before = transport.Connected().size();
        EXPECT_TRUE(RunUntil(transport.Loop(), [&]() { return transport.Connected().size() > before; }));
        // After a timeout the expectation has failed, and the handle returned is that of an
        // earlier connection, or null when there was none.
        return transport.Connected().empty() ? nullptr : transport.Connected().back();
    }

    TransportRecorder transport;
    // Zero until Start has picked a port.
    uint16_t port = 0;
};

TEST_F(TransportTest, IdleTransportReportsItsVersionAndUnspecifiedEndpoint) {
    EXPECT_STREQ(transport.library->GetVersion(), "1.0.0.0");
    const EP_STRUCT idle = transport.library->GetEndpoint();
    EXPECT_EQ(idle.address, boost::asio::ip::make_address("0.0.0.0"));
    EXPECT_EQ(idle.port, 0u);
    EXPECT_EQ(idle.subnet, boost::asio::ip::make_address("0.0.0.0"));
    Start();
    EXPECT_STREQ(transport.library->GetVersion(), "1.0.0.0");
    // The whole record given to Start.
    const EP_STRUCT started = transport.library->GetEndpoint();
    EXPECT_EQ(started.address, kTransportLoopback);
    EXPECT_EQ(started.port, port);
    EXPECT_EQ(started.subnet, boost::asio::ip::make_address("255.0.0.0"));
}

TEST_F(TransportTest, LinesTravelBothWaysOnAnAcceptedConnection) {
    Start();
    PlainClient client(kTransportLoopback, port);
    const ConnectionHandle handle = Accepted();
    EXPECT_TRUE(transport.library->IsReliableTransport(handle));
    // Start opened the default TRANSPORT_BOTH, yet the count is 1: it covers connections, not the
    // listener or the UDP side.
    EXPECT_EQ(transport.library->LiveSocketCount(), 1u);
    ASSERT_EQ(transport.results.size(), 1u);
    EXPECT_TRUE(transport.results[0].isConnected);
    EXPECT_FALSE(transport.results[0].isClient);
    EXPECT_FALSE(transport.results[0].hasError);
    // The event time is in seconds since the epoch; five seconds of difference leave room for a
    // slow machine.
    EXPECT_NEAR(static_cast<double>(transport.results[0].eventTime), static_cast<double>(time(nullptr)), 5.0);

    // Two lines in a single write must come out as two packets, each keeping its own newline.
    client.Send("hello {\"a\":1}\nsecond {}\n");
    ASSERT_TRUE(RunUntil(transport.Loop(), [&]() { client.Pump(); return transport.packets.size() == 2; }));
    EXPECT_EQ(transport.Lines(handle), (std::vector<std::string>{"hello {\"a\":1}\n", "second {}\n"}));
    EXPECT_TRUE(transport.packets[0].isReliable);

    transport.library->SendDataToPeer(handle, Bytes("@hello {}\n"));
    ASSERT_TRUE(RunUntil(transport.Loop(), [&]() { client.Pump(); return client.Received() == "@hello {}\n"; }));
}

TEST_F(TransportTest, MegabyteReplyArrivesWhole) {
    Start();
    PlainClient client(kTransportLoopback, port);
    const ConnectionHandle handle = Accepted();
    // One million bytes in one line: 999,999 times 'm' and the closing newline. A reply of this
    // size doesn't fit one socket write, so it has to be continued as the client reads.
    std::string big(1000 * 1000, 'm');
    big.back() = '\n';
    transport.library->SendDataToPeer(handle, Bytes(big));
    transport.library->SendDataToPeer(handle, Bytes("after\n"));
    ASSERT_TRUE(RunUntil(transport.Loop(), [&]() {
        client.Pump();
        // The 6 is the length of "after\n", so the wait ends at 1,000,006 bytes. The second line
        // must follow the first without mixing into it.
        return client.Received().size() >= big.size() + 6;
    }, 20s));
    // Compared inside EXPECT_TRUE, so a mismatch prints a plain false and not two strings of a
    // megabyte.
    EXPECT_TRUE(client.Received() == big + "after\n");
}

TEST_F(TransportTest, PeerCloseIsReportedOnceAndForgetsTheHandle) {
    Start();
    // Held by pointer so that reset can close the client's socket in the middle of the test.
    auto client = std::make_unique<PlainClient>(kTransportLoopback, port);
    const ConnectionHandle handle = Accepted();
    client.reset();
    ASSERT_TRUE(RunUntil(transport.Loop(), [&]() { return transport.Disconnected().size() == 1; }));
    EXPECT_EQ(transport.Disconnected()[0], handle);
    EXPECT_FALSE(transport.results.back().hasError);
    EXPECT_EQ(transport.library->LiveSocketCount(), 0u);
    // The handle names nothing any more: sends and disconnects are dropped.
    sturmetest::ConsoleLogCapture log(TarvinoxLog::kDetail);
    // The handle is now just a stale value. The transport has to look it up before using it,
    // because callers may still hold it after the close was reported.
    transport.library->SendDataToPeer(handle, Bytes("late\n"));
    transport.library->Disconnect(handle);
    transport.library->SendDataToPeer(kNoConnection, Bytes("none\n"));
    transport.library->SendDataToPeer(nullptr, Bytes("none\n"));
    // Turns the loop a little longer so that a wrongly produced event would have time to be
    // recorded before the count is checked.
    RunFor(transport.Loop(), 30ms);
    // One result for the connect and one for the close; the Disconnect on the ended handle adds no
    // third.
    EXPECT_EQ(transport.results.size(), 2u);
    EXPECT_NE(log.Text().find("SendDataToPeer: no live connection"), std::string::npos);
}

TEST_F(TransportTest, ConnectionEventsNameThePeersAddressAndPort) {
    Start();
    auto client = std::make_unique<PlainClient>(kTransportLoopback, port);
    sockaddr_in local{};
    socklen_t length = sizeof local;
    // The system chose the client's port, so it is read from the client's own socket. It comes in
    // network byte order, hence ntohs below.
    ASSERT_EQ(getsockname(client->Descriptor(), reinterpret_cast<sockaddr*>(&local), &length), 0);
    const std::string peer = "127.0.0.1:" + std::to_string(ntohs(local.sin_port));
    Accepted();
    client.reset();
    ASSERT_TRUE(RunUntil(transport.Loop(), [&]() { return transport.Disconnected().size() == 1; }));
    // A connection this side asks for names its target, also when it is refused.
    const uint16_t nobody = NextPort();
    // Connect hands out a handle although nobody listens there; the refusal arrives later through
    // the loop, as a result that is not connected.
    ASSERT_NE(transport.library->Connect("127.0.0.1", nobody), nullptr);
    ASSERT_TRUE(RunUntil(transport.Loop(), [&]() { return transport.Disconnected().size() == 2; }));
    // Three and not four: the refused attempt gives a single result, with no connected one before
    // it. The indexes below rely on this order: accepted, closed, refused.
    ASSERT_EQ(transport.results.size(), 3u);
    EXPECT_EQ(transport.results[0].remote, peer) << "accepted";
    EXPECT_EQ(transport.results[1].remote, peer) << "closed";
    EXPECT_EQ(transport.results[2].remote, "127.0.0.1:" + std::to_string(nobody)) << "refused";
}

TEST_F(TransportTest, TwoConnectionsFirstClosesSecondStaysLive) {
    Start();
    auto first = std::make_unique<PlainClient>(kTransportLoopback, port);
    const ConnectionHandle firstHandle = Accepted();
    PlainClient second(kTransportLoopback, port);
    const ConnectionHandle secondHandle = Accepted();
    // The two clients come from the same address, so the handle is what tells them apart.
    EXPECT_NE(firstHandle, secondHandle);
    first.reset();
    ASSERT_TRUE(RunUntil(transport.Loop(), [&]() { return transport.Disconnected().size() == 1; }));
    EXPECT_EQ(transport.library->LiveSocketCount(), 1u);
    transport.library->SendDataToPeer(secondHandle, Bytes("still\n"));
    ASSERT_TRUE(RunUntil(transport.Loop(), [&]() { second.Pump(); return second.Received() == "still\n"; }));
}

TEST_F(TransportTest, DisconnectClosesTheConnection) {
    Start();
    PlainClient client(kTransportLoopback, port);
    const ConnectionHandle handle = Accepted();
    transport.library->Disconnect(handle);
    // The close is checked at both ends: the client sees the end of the stream, and the transport
    // reports a Disconnect asked for locally in the same way as one caused by the peer.
    ASSERT_TRUE(RunUntil(transport.Loop(), [&]() { client.Pump(); return client.PeerClosed(); }));
    ASSERT_TRUE(RunUntil(transport.Loop(), [&]() { return transport.Disconnected().size() == 1; }));
    EXPECT_EQ(transport.library->LiveSocketCount(), 0u);
}

TEST_F(TransportTest, DisconnectAndStopWriteWhatWasQueuedBeforeTheEnd) {
    // The farewell waits behind a write larger than the socket buffers: the connection
    // closes only once both left, whole.
    std::string big(3 * 1000 * 1000, 'b');
    big.back() = '\n';
    const std::string farewell = "goodbye {\"reason\":\"4\"}\n";
    // The same course runs twice, first ending the one connection with Disconnect, then ending the
    // whole transport with Stop. Each round has its own recorder and port, since Stop closes the
    // listener too.
    for (bool stop : {false, true}) {
        TransportRecorder local;
        const uint16_t localPort = NextPort();
        local.library->Start(Endpoint("127.0.0.1", localPort), TRANSPORT_TCP);
        PlainClient client(kTransportLoopback, localPort);
        ASSERT_TRUE(RunUntil(local.Loop(), [&]() { return local.Connected().size() == 1; }));
        const ConnectionHandle handle = local.Connected().back();
        local.library->SendDataToPeer(handle, Bytes(big));
        if (stop) {
            // With Stop the farewell is queued from within the callback, while the connection
            // still takes data. It lands behind the large write just as in the other branch.
            local.library->Stop([&](ConnectionHandle h) { local.library->SendDataToPeer(h, Bytes(farewell)); });
        } else {
            local.library->SendDataToPeer(handle, Bytes(farewell));
            local.library->Disconnect(handle);
        }
        // Nothing queued after the end was asked for goes out.
        local.library->SendDataToPeer(handle, Bytes("late {}\n"));
        // Pumping is essential here: unless the client reads, the socket buffers stay full, the
        // queue can't drain and the close is never reached.
        ASSERT_TRUE(RunUntil(local.Loop(), [&]() { client.Pump(); return client.PeerClosed(); }, 20s)) << stop;
        // The farewell has 23 bytes, so 3,000,023 are expected. A larger size would mean that the
        // late line went out, a smaller one that queued data was cut off.
        EXPECT_EQ(client.Received().size(), big.size() + farewell.size()) << stop;
        EXPECT_TRUE(client.Received() == big + farewell) << stop;
        ASSERT_TRUE(RunUntil(local.Loop(), [&]() { return local.Disconnected().size() == 1; })) << stop;
    }
}

TEST_F(TransportTest, NoLineIsHandedOnAfterDisconnect) {
    Start(TRANSPORT_TCP);
    PlainClient client(kTransportLoopback, port);
    const ConnectionHandle handle = Accepted();
    // Disconnects from inside the packet callback, when the second and third line may already have
    // been read along with the first. The transport has to check after each line whether the
    // connection is still wanted.
    transport.onPacket = [&](const TransportRecorder::PacketRecord& packet) {
        transport.library->Disconnect(packet.connection);
    };
    client.Send("one {}\ntwo {}\nthree {}\n");
    ASSERT_TRUE(RunUntil(transport.Loop(), [&]() { client.Pump(); return client.PeerClosed(); }));
    EXPECT_EQ(transport.Lines(handle), (std::vector<std::string>{"one {}\n"}));
}

TEST_F(TransportTest, ThrowingObserversCostTheirEventNotTheReception) {
    Start(TRANSPORT_TCP);
    sturmetest::ConsoleLogCapture log(TarvinoxLog::kError);
    // A connection observer that throws must not keep the socket from starting.
    transport.onResult = [](IOstrelSignals::ConnectionResult& result) {
        if (result.isConnected) throw std::runtime_error("no welcome");
    };
    // A further observer on the same signal as the recorder. The recorder still notes the bad
    // line, so the expected counts below include it.
    transport.library->PacketSignal().Connect([](IOstrelSignals::Packet& packet) {
        // The packet's own content begins at offset, not at the start of data. Just the first
        // three bytes decide: "bad {}" throws, "ok {}" and "later {}" don't.
        const std::string rest(packet.data.begin() + static_cast<std::ptrdiff_t>(packet.offset), packet.data.end());
        if (rest.compare(0, 3, "bad") == 0) throw std::runtime_error("bad line");
    });
    PlainClient client(kTransportLoopback, port);
    const ConnectionHandle handle = Accepted();
    client.Send("bad {}\nok {}\n");
    ASSERT_TRUE(RunUntil(transport.Loop(), [&]() { client.Pump(); return transport.packets.size() == 2; }));
    // Sent in a separate write after the failure was handled, to show that the transport went on
    // reading and did not merely finish what it already had.
    client.Send("later {}\n");
    ASSERT_TRUE(RunUntil(transport.Loop(), [&]() { client.Pump(); return transport.packets.size() == 3; }));
    EXPECT_EQ(transport.Lines(handle), (std::vector<std::string>{"bad {}\n", "ok {}\n", "later {}\n"}));
    EXPECT_NE(log.Text().find("Connection observer failed (no welcome)"), std::string::npos) << log.Text();
    EXPECT_NE(log.Text().find("Packet observer failed, line dropped (bad line)"), std::string::npos) << log.Text();
    EXPECT_EQ(transport.library->LiveSocketCount(), 1u);
}

TEST_F(TransportTest, ConnectionsBeyondTheLimitAreClosedAtOnce) {
    // Set before Start, so the limit holds from the first accepted connection on.
    transport.library->SetMaxConnections(2);
    Start(TRANSPORT_TCP);
    sturmetest::ConsoleLogCapture log(TarvinoxLog::kWarning);
    auto first = std::make_unique<PlainClient>(kTransportLoopback, port);
    Accepted();
    PlainClient second(kTransportLoopback, port);
    Accepted();
    // These constructors succeed because the kernel completes the TCP handshake before the
    // transport accepts. The refusal becomes visible as a close afterwards.
    PlainClient third(kTransportLoopback, port);
    PlainClient fourth(kTransportLoopback, port);
    for (PlainClient* refused : {&third, &fourth}) {
        ASSERT_TRUE(RunUntil(transport.Loop(), [&]() { refused->Pump(); return refused->PeerClosed(); }));
    }
    // Refused clients leave no trace in the results: neither a connected event nor a place in the
    // count.
    EXPECT_EQ(transport.Connected().size(), 2u);
    EXPECT_EQ(transport.library->LiveSocketCount(), 2u);
    // One line for the run of refusals.
    const std::string text = log.Text();
    const std::string warning = "Connection limit reached, new connections are refused (2)";
    ASSERT_NE(text.find(warning), std::string::npos) << text;
    // The second search starts one character after the first hit, so finding nothing proves that
    // the two refusals share one warning.
    EXPECT_EQ(text.find(warning, text.find(warning) + 1), std::string::npos) << text;
    // A freed place is taken again.
    first.reset();
    ASSERT_TRUE(RunUntil(transport.Loop(), [&]() { return transport.Disconnected().size() == 1; }));
    PlainClient fifth(kTransportLoopback, port);
    // Connected keeps growing and is not reduced by closes: the first, the second and the fifth
    // client make 3, while two are live.
    ASSERT_TRUE(RunUntil(transport.Loop(), [&]() { return transport.Connected().size() == 3; }));
}

boost::asio::ip::address Address(const char* text) { return boost::asio::ip::make_address(text); }

TEST_F(TransportTest, WithTheTableFullANewcomerTakesThePlaceOfAQuietConnectionOfTheSourceHoldingMost) {
    // Four places in the table and a quiet time of 300 ms; the waits further down are chosen
    // around these two numbers.
    transport.library->SetMaxConnections(4);
    transport.library->SetQuietAfter(300ms);
    Start(TRANSPORT_TCP);
    sturmetest::ConsoleLogCapture log(TarvinoxLog::kWarning);
    // A client of its own source, quiet longer than any other connection.
    PlainClient honest(kTransportLoopback, port, Address("127.0.0.3"));
    const ConnectionHandle honestHandle = Accepted();
    // One source holds the rest of the table; the first of its connections stays silent.
    std::vector<std::unique_ptr<PlainClient>> holders;
    std::vector<ConnectionHandle> handles;
    for (int i = 0; i < 3; ++i) {
        holders.push_back(std::make_unique<PlainClient>(kTransportLoopback, port, Address("127.0.0.2")));
        handles.push_back(Accepted());
    }
    for (int i = 1; i < 3; ++i) holders[i]->Send("busy {}\n");
    ASSERT_TRUE(RunUntil(transport.Loop(), [&]() {
        for (auto& holder : holders) holder->Pump();
        return transport.packets.size() == 2;
    }));
    // The holding source gets no further place of its own.
    PlainClient same(kTransportLoopback, port, Address("127.0.0.2"));
    // The table is full and this client comes from the source that fills it, so it is closed and
    // none of the present connections has to go.
    ASSERT_TRUE(RunUntil(transport.Loop(), [&]() { same.Pump(); return same.PeerClosed(); }));
    EXPECT_TRUE(transport.Disconnected().empty());
    // Holding more than half the table, it gives way to a newcomer from elsewhere: its
    // connection quiet longest, the silent one.
    PlainClient newcomer(kTransportLoopback, port, Address("127.0.0.4"));
    // The source holds 3 of 4 places. Connected counts events: four accepted before plus the
    // newcomer make 5, and the refused client is not among them.
    ASSERT_TRUE(RunUntil(transport.Loop(), [&]() {
        holders[0]->Pump();
        return transport.Connected().size() == 5 && holders[0]->PeerClosed();
    }));
    // The honest client has been quiet for longer than holders[0], but it is its source's single
    // connection. The source is chosen first, and only then the quietest connection within it.
    EXPECT_EQ(transport.Disconnected(), std::vector<ConnectionHandle>{handles[0]});
    newcomer.Send("new {}\n");
    ASSERT_TRUE(RunUntil(transport.Loop(), [&]() { newcomer.Pump(); return transport.packets.size() == 3; }));
    // Holding half, its connections give way only once quiet both ways: while the one
    // receives what it is sent and the other was just heard, a newcomer is refused.
    const auto publish = [&]() {
        // Sends to a client that itself says nothing and lets it read, so the connection counts as
        // active through its output alone.
        transport.library->SendDataToPeer(handles[1], Bytes("publish {}\n"));
        holders[1]->Pump();
    };
    holders[2]->Send("again {}\n");
    ASSERT_TRUE(RunUntil(transport.Loop(), [&]() { holders[2]->Pump(); return transport.packets.size() == 4; }));
    publish();
    PlainClient early(kTransportLoopback, port, Address("127.0.0.5"));
    // The source now holds 2 of 4, exactly half and not more, so being quiet decides. Both of its
    // connections moved data within the last 300 ms and the newcomer is turned away.
    ASSERT_TRUE(RunUntil(transport.Loop(), [&]() { early.Pump(); return early.PeerClosed(); }));
    EXPECT_EQ(transport.Disconnected().size(), 1u);
    // Quiet for the quiet time, the other one gives way; the one whose output moves stays.
    for (int i = 0; i < 5; ++i) {
        RunFor(transport.Loop(), 100ms);
        publish();
    }
    PlainClient second(kTransportLoopback, port, Address("127.0.0.5"));
    ASSERT_TRUE(RunUntil(transport.Loop(), [&]() { return transport.Disconnected().size() == 2; }));
    EXPECT_EQ(transport.Disconnected()[1], handles[2]);
    // Now every source holds one: a source never loses its one connection to a newcomer.
    PlainClient third(kTransportLoopback, port, Address("127.0.0.6"));
    ASSERT_TRUE(RunUntil(transport.Loop(), [&]() { third.Pump(); return third.PeerClosed(); }));
    RunFor(transport.Loop(), 200ms);
    EXPECT_EQ(transport.Disconnected().size(), 2u);
    EXPECT_FALSE(holders[1]->PeerClosed());
    honest.Send("still {}\n");
    // Five packets in total: two busy lines, then new, again and still. The honest client can be
    // heard after all the replacing around it.
    ASSERT_TRUE(RunUntil(transport.Loop(), [&]() { honest.Pump(); return transport.packets.size() == 5; }));
    EXPECT_EQ(transport.Lines(honestHandle), std::vector<std::string>{"still {}\n"});
    EXPECT_FALSE(honest.PeerClosed());
    EXPECT_EQ(transport.library->LiveSocketCount(), 4u);
    const std::string text = log.Text();
    EXPECT_NE(text.find("Connection table full: newcomers take the place of the source holding the most "
                        "connections (127.0.0.2)"),
              std::string::npos)
        << text;
}

TEST_F(TransportTest, OutgoingConnectionsCountInTheTable) {
    transport.library->SetMaxConnections(2);
    Start(TRANSPORT_TCP);
    sturmetest::ConsoleLogCapture log(TarvinoxLog::kWarning);
    // Both ends of a connection to itself: the outgoing one and the accepted one.
    ASSERT_NE(transport.library->Connect("127.0.0.1", port), nullptr);
    ASSERT_TRUE(RunUntil(transport.Loop(), [&]() { return transport.Connected().size() == 2; }));
    // With a full table the answer is an immediate null, not a handle whose failure is reported
    // later.
    EXPECT_EQ(transport.library->Connect("127.0.0.1", port), nullptr);
    EXPECT_NE(log.Text().find("can't connect: the connection table is full (2)"), std::string::npos) << log.Text();
    PlainClient refused(kTransportLoopback, port, Address("127.0.0.3"));
    ASSERT_TRUE(RunUntil(transport.Loop(), [&]() { refused.Pump(); return refused.PeerClosed(); }));
    EXPECT_EQ(transport.Connected().size(), 2u);
    EXPECT_EQ(transport.library->LiveSocketCount(), 2u);
}

TEST_F(TransportTest, StopHandsEachConnectionToTheCallbackThenClosesEverything) {
    Start();
    PlainClient first(kTransportLoopback, port);
    const ConnectionHandle firstHandle = Accepted();
    PlainClient second(kTransportLoopback, port);
    const ConnectionHandle secondHandle = Accepted();
    std::vector<ConnectionHandle> farewells;
    // The callback is run while the connection can still send; what it queues is written before
    // the close.
    transport.library->Stop([&](ConnectionHandle handle) {
        farewells.push_back(handle);
        transport.library->SendDataToPeer(handle, Bytes("goodbye {\"reason\":\"4\"}\n"));
    });
    // Checked without turning the loop in between, so the callbacks must have run inside Stop
    // itself, in the order of acceptance.
    EXPECT_EQ(farewells, (std::vector<ConnectionHandle>{firstHandle, secondHandle}));
    ASSERT_TRUE(RunUntil(transport.Loop(), [&]() { return transport.Disconnected().size() == 2; }));
    EXPECT_EQ(transport.Disconnected(), (std::vector<ConnectionHandle>{firstHandle, secondHandle}));
    EXPECT_EQ(transport.library->LiveSocketCount(), 0u);
    for (PlainClient* client : {&first, &second}) {
        ASSERT_TRUE(RunUntil(transport.Loop(), [&]() { client->Pump(); return client->PeerClosed(); }));
        EXPECT_EQ(client->Received(), "goodbye {\"reason\":\"4\"}\n");
    }
    EXPECT_TRUE(TcpPortFree(port));
    EXPECT_TRUE(UdpPortFree(kTransportLoopback, port));
    // A bind to the wildcard address collides with a UDP socket on any local IPv4 address, so this
    // also catches one that was not bound to the loopback address.
    EXPECT_TRUE(UdpPortFree(boost::asio::ip::address_v4::any(), port));
}

TEST_F(TransportTest, StopClosesEverythingWithAnEmptyOrFailingCallback) {
    for (bool failing : {false, true}) {
        TransportRecorder local;
        const uint16_t localPort = NextPort();
        local.library->Start(Endpoint("127.0.0.1", localPort), TRANSPORT_BOTH);
        PlainClient first(kTransportLoopback, localPort);
        PlainClient second(kTransportLoopback, localPort);
        ASSERT_TRUE(RunUntil(local.Loop(), [&]() { return local.Connected().size() == 2; }));
        // Created once both clients are in, so that the captured text stems from the stopping.
        sturmetest::ConsoleLogCapture log(TarvinoxLog::kWarning);
        if (failing) {
            // An exception from the callback must not leave Stop or keep the remaining connections
            // and sockets open.
            local.library->Stop([](ConnectionHandle) { throw std::runtime_error("no farewell today"); });
        } else {
            local.library->Stop(nullptr);
        }
        ASSERT_TRUE(RunUntil(local.Loop(), [&]() { return local.Disconnected().size() == 2; }));
        EXPECT_TRUE(TcpPortFree(localPort));
        EXPECT_TRUE(UdpPortFree(kTransportLoopback, localPort));
        if (failing) {
            EXPECT_NE(log.Text().find("TQ7306W Exception posted closing sockets\n"), std::string::npos) << log.Text();
            EXPECT_NE(log.Text().find("TQ7306W (no farewell today)"), std::string::npos) << log.Text();
        }
    }
}

TEST_F(TransportTest, TypeSelectsWhatStartOpensAndStopCloses) {
    {
        TransportRecorder tcpOnly;
        const uint16_t tcpPort = NextPort();
        tcpOnly.library->Start(Endpoint("127.0.0.1", tcpPort), TRANSPORT_TCP);
        EXPECT_FALSE(TcpPortFree(tcpPort));
        EXPECT_TRUE(UdpPortFree(kTransportLoopback, tcpPort));
        tcpOnly.library->Stop(nullptr);
        // Some turns of the loop, so that closing work left for it is done before the port is
        // probed.
        RunFor(tcpOnly.Loop(), 20ms);
        EXPECT_TRUE(TcpPortFree(tcpPort));
    }
    {
        TransportRecorder udpOnly;
        const uint16_t udpPort = NextPort();
        udpOnly.library->Start(Endpoint("127.0.0.1", udpPort), TRANSPORT_UDP);
        EXPECT_TRUE(TcpPortFree(udpPort));
        EXPECT_FALSE(UdpPortFree(kTransportLoopback, udpPort));
        // No TCP listener was opened, so the client's connect is refused and its constructor
        // throws.
        EXPECT_THROW(PlainClient(kTransportLoopback, udpPort), std::runtime_error);
    }
}

TEST_F(TransportTest, BindingAPortInUseThrowsBind) {
    Start();
    TransportRecorder other;
    try {
        // The fixture's transport still listens on this port, so the second one must fail and say
        // at which step.
        other.library->Start(Endpoint("127.0.0.1", port), TRANSPORT_BOTH);
        FAIL() << "no exception";
    } catch (const boost::system::system_error& e) {
        EXPECT_EQ(e.code(), boost::asio::error::address_in_use);
        EXPECT_NE(std::string(e.what()).find("bind"), std::string::npos) << e.what();
    }
}

TEST_F(TransportTest, IPv6SubnetWithIPv4AddressThrowsAfterTheTcpServerIsUp) {
    TransportRecorder local;
    const uint16_t localPort = NextPort();
    EP_STRUCT endpoint = Endpoint("127.0.0.1", localPort);
    endpoint.subnet = boost::asio::ip::make_address("ffff::");
    // Asio throws bad_address_cast, which derives from std::bad_cast, when an IPv6 address is
    // converted to IPv4.
    EXPECT_THROW(local.library->Start(endpoint, TRANSPORT_BOTH), std::bad_cast);
    // A Start that throws does not undo what it had opened by then: the TCP listener still holds
    // the port.
    EXPECT_FALSE(TcpPortFree(localPort));
}

TEST_F(TransportTest, ConnectTakesNumericAddressesOnly) {
    Start();
    struct Case {
        const char* host;
        const char* warning;
    };
    // The cases cover a name, an incomplete address, a control character, IPv6 with and without a
    // scope, and a null pointer. The newline is logged as '?', so a host text can't break the log
    // line in two. The IPv6 hosts are turned down here because this transport was started on an
    // IPv4 address.
    for (const Case& c : {Case{"localhost", "can't connect to host, not a numeric address (localhost)"},
                          Case{"10.0.0.", "can't connect to host, not a numeric address (10.0.0.)"},
                          Case{"bad\nline", "can't connect to host, not a numeric address (bad?line)"},
                          Case{"::1", "can't connect to IPv6 host."},
                          Case{"fe80::1%lo", "can't connect to IPv6 host."},
                          Case{nullptr, "can't connect: no host given."}}) {
        sturmetest::ConsoleLogCapture log(TarvinoxLog::kWarning);
        EXPECT_EQ(transport.library->Connect(c.host, port), nullptr);
        EXPECT_NE(log.Text().find(c.warning), std::string::npos) << log.Text();
    }
    RunFor(transport.Loop(), 20ms);
    // A host turned down at the call yields null and no event, unlike a refused connection, which
    // yields a handle and then a result.
    EXPECT_TRUE(transport.results.empty());
}

TEST_F(TransportTest, OutgoingConnectionIsReportedAndCarriesLines) {
    Start();
    const ConnectionHandle outgoing = transport.library->Connect("127.0.0.1", port);
    ASSERT_NE(outgoing, nullptr);
    ASSERT_TRUE(RunUntil(transport.Loop(), [&]() { return transport.Connected().size() == 2; }));
    // Both ends are this transport's: the accepted one and the outgoing one.
    const std::vector<ConnectionHandle> connected = transport.Connected();
    EXPECT_NE(std::find(connected.begin(), connected.end(), outgoing), connected.end());
    // The order in which the two ends are reported is not fixed, so the accepted one is found as
    // the one that isn't the handle from Connect.
    const ConnectionHandle accepted = connected[0] == outgoing ? connected[1] : connected[0];
    EXPECT_EQ(transport.library->LiveSocketCount(), 2u);
    transport.library->SendDataToPeer(outgoing, Bytes("out {}\n"));
    transport.library->SendDataToPeer(accepted, Bytes("@out {}\n"));
    ASSERT_TRUE(RunUntil(transport.Loop(), [&]() { return transport.packets.size() == 2; }));
    // Lines are recorded under the handle that received them: what was sent on the outgoing end
    // shows up at the accepted end, and the reverse.
    EXPECT_EQ(transport.Lines(accepted), (std::vector<std::string>{"out {}\n"}));
    EXPECT_EQ(transport.Lines(outgoing), (std::vector<std::string>{"@out {}\n"}));
}

TEST_F(TransportTest, RefusedConnectIsReportedWithItsError) {
    Start();
    const ConnectionHandle outgoing = transport.library->Connect("127.0.0.1", NextPort());
    ASSERT_NE(outgoing, nullptr);
    ASSERT_TRUE(RunUntil(transport.Loop(), [&]() { return !transport.results.empty(); }));
    ASSERT_EQ(transport.results.size(), 1u);
    // The failure carries the handle that Connect returned, so a caller can match it to its
    // attempt.
    EXPECT_EQ(transport.results[0].connection, outgoing);
    EXPECT_FALSE(transport.results[0].isConnected);
    ASSERT_TRUE(transport.results[0].hasError);
    EXPECT_EQ(transport.results[0].error, boost::asio::error::connection_refused);
    EXPECT_EQ(transport.library->LiveSocketCount(), 0u);
}

TEST_F(TransportTest, DisconnectEndsAConnectStillUnderWay) {
    Start();
    // Nobody answers on the sandbox's veth subnet: the connect waits for address resolution.
    const ConnectionHandle outgoing = transport.library->Connect("10.99.0.2", NextPort());
    ASSERT_NE(outgoing, nullptr);
    // The loop has not been turned since Connect, so no outcome has been reported yet. The pending
    // connect is cancelled, and its handle still gets one closing result, with operation_aborted.
    transport.library->Disconnect(outgoing);
    ASSERT_TRUE(RunUntil(transport.Loop(), [&]() { return !transport.results.empty(); }, 2s));
    EXPECT_FALSE(transport.results[0].isConnected);
    EXPECT_EQ(transport.results[0].error, boost::asio::error::operation_aborted);
}

TEST_F(TransportTest, IPv6ListenerConnectsToIPv6Hosts) {
    TransportRecorder local;
    const uint16_t localPort = NextPort();
    local.library->Start(Endpoint("::1", localPort), TRANSPORT_TCP);
    const ConnectionHandle outgoing = local.library->Connect("::1", localPort);
    ASSERT_NE(outgoing, nullptr);
    ASSERT_TRUE(RunUntil(local.Loop(), [&]() { return local.Connected().size() == 2; }));
    // A transport on an IPv6 address still takes IPv4 targets, while one on an IPv4 address turns
    // IPv6 targets down. Just the handle is checked, not how this attempt ends.
    EXPECT_NE(local.library->Connect("127.0.0.1", NextPort()), nullptr);
}

TEST_F(TransportTest, ExhaustedDescriptorsLeaveTheClientWaitingUntilOneIsFree) {
    Start(TRANSPORT_TCP);
    // In a sanitizer build, checking a virtual call on a type not yet seen takes a free
    // descriptor: the timer and error paths taken below while none is free are taken
    // once before.
    boost::asio::steady_timer warmUp(transport.Loop(), 1ms);
    warmUp.async_wait([](const boost::system::error_code&) {});
    RunFor(transport.Loop(), 20ms);
    EXPECT_FALSE(boost::system::error_code(EMFILE, boost::system::system_category()).message().empty());
    // The client's descriptor is made first; then every free descriptor is used up, so
    // that the transport's accept fails.
    const int client = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(client, 0);
    sturmetest::ConsoleLogCapture log(TarvinoxLog::kWarning);
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    rlimit tight = saved;
    // The limit is one above the highest descriptor allowed. If client is 10, the limit is 42 and
    // 41 the last one usable, so a few fillers suffice.
    tight.rlim_cur = static_cast<rlim_t>(client) + 32;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &tight), 0);
    std::vector<int> fillers;
    // Opens until open returns -1, which means that no descriptor below the limit is free. They
    // are kept in order to be given back later.
    for (int fd; (fd = ::open("/dev/null", O_RDONLY)) >= 0;) fillers.push_back(fd);

    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(0x7f000001);
    // Succeeds without an accept: the kernel completes the handshake and keeps the connection in
    // the listener's queue.
    ASSERT_EQ(::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // Past the first retry of the accept, the client still waits: not taken, not refused.
    RunFor(transport.Loop(), TcpServer::kAcceptRetryDelay + 300ms);
    EXPECT_TRUE(transport.results.empty());
    char byte = 0;
    // A result of -1 with EAGAIN means open but nothing to read. A closed connection would return
    // 0, a reset one a different error.
    EXPECT_EQ(::recv(client, &byte, 1, MSG_DONTWAIT), -1);
    EXPECT_EQ(errno, EAGAIN);

    // Once a descriptor is free, the retry takes the waiting client.
    for (int fd : fillers) ::close(fd);
    // The limit applies to the whole process, so the tests that follow would inherit the tight
    // one.
    setrlimit(RLIMIT_NOFILE, &saved);
    // No new connection is made here; the accept has to be tried again by the transport's own
    // timer, which is why the wait is longer than the retry delay alone.
    ASSERT_TRUE(RunUntil(transport.Loop(), [&]() { return transport.Connected().size() == 1; }, 3s));
    ASSERT_EQ(::send(client, "one {}\n", 7, MSG_NOSIGNAL), 7);
    EXPECT_TRUE(RunUntil(transport.Loop(), [&]() { return transport.packets.size() == 1; }));
    ::close(client);
    EXPECT_NE(log.Text().find("TQ7303W (Too many open files)"), std::string::npos) << log.Text();
}

TEST_F(TransportTest, OnlyTheUdpHandlesAreUnreliable) {
    // Asked without a Start: both UDP handles exist from construction on and differ from each
    // other. Null and kNoConnection count as reliable, so a true answer doesn't mean that a
    // connection exists.
    EXPECT_FALSE(transport.library->IsReliableTransport(transport.library->UdpHandle()));
    EXPECT_FALSE(transport.library->IsReliableTransport(transport.library->UdpAnyHandle()));
    EXPECT_TRUE(transport.library->IsReliableTransport(nullptr));
    EXPECT_TRUE(transport.library->IsReliableTransport(kNoConnection));
    EXPECT_NE(transport.library->UdpHandle(), transport.library->UdpAnyHandle());
}

TEST_F(TransportTest, NoDescriptorIsLeftAfterConnectionsEnd) {
    Start();
    // Counted after Start, so the listener and the UDP sockets belong to the baseline.
    const std::size_t before = OpenDescriptorCount();
    for (int i = 0; i < 5; ++i) {
        // The client goes out of scope at the end of each round and closes its socket; waiting in
        // Accepted first makes sure that the transport had taken the connection.
        PlainClient client(kTransportLoopback, port);
        Accepted();
    }
    ASSERT_TRUE(RunUntil(transport.Loop(), [&]() { return transport.Disconnected().size() == 5; }));
    RunFor(transport.Loop(), 20ms);
    EXPECT_EQ(OpenDescriptorCount(), before);
}

}  // namespace
