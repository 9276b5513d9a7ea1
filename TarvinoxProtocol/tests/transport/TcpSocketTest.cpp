// A TcpSocket against a plain peer on loopback: the read loop and its sink, the turns its
// lines take, whole-buffer writes in call order, closing, and the end reported once.
#include <gtest/gtest.h>

#include <linux/sockios.h>
#include <netinet/tcp.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <boost/system/system_error.hpp>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ConsoleLogCapture.h"
#include "DeviceBudget.h"
#include "LineTurns.h"
#include "RecordingSocketSink.h"
#include "TcpSocket.h"
#include "TransportTestSupport.h"

namespace {

using namespace Tarvinox;
using namespace transporttest;
using boost::asio::ip::tcp;

/// A library TcpSocket connected to a plain peer socket of the test.
class TcpSocketTest : public testing::Test {
protected:
    void SetUp() override {
        port = NextPort();
        acceptor = std::make_unique<tcp::acceptor>(loop, tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), port));
        acceptor->async_accept(peer, [this](const boost::system::error_code& error) { accepted = !error; });
        socket = std::make_shared<TcpSocket>(loop);
        socket->Subscribe(&sink);
        socket->Connect(boost::asio::ip::make_address("127.0.0.1"), port);
        ASSERT_TRUE(RunUntil(loop, [this]() { return accepted && sink.Count("connected") == 1; }));
    }

    /// Writes from the peer and runs the loop until the sink was offered `offers` vectors.
    void PeerWrites(const std::string& bytes, std::size_t offers) {
        boost::asio::write(peer, boost::asio::buffer(bytes));
        ASSERT_TRUE(RunUntil(loop, [&]() { return sink.offered.size() >= offers; }));
    }

    /// Reads `size` bytes at the peer while the loop runs.
    std::string PeerReads(std::size_t size) {
        std::string text(size, '\0');
        bool done = false;
        boost::asio::async_read(peer, boost::asio::buffer(text),
                                [&](const boost::system::error_code& error, std::size_t) { done = !error; });
        EXPECT_TRUE(RunUntil(loop, [&]() { return done; }, 20s));
        return text;
    }

    boost::asio::io_context loop;
    uint16_t port = 0;
    std::unique_ptr<tcp::acceptor> acceptor;
    tcp::socket peer{loop};
    bool accepted = false;
    RecordingSocketSink sink;
    std::shared_ptr<TcpSocket> socket;
};

TEST_F(TcpSocketTest, LineSplitOverTwoReadsIsOfferedJoined) {
    PeerWrites("hello {\"a\":", 1);
    EXPECT_EQ(sink.offered, (std::vector<std::string>{"hello {\"a\":"}));
    PeerWrites("1}\n", 2);
    EXPECT_EQ(sink.lines, (std::vector<std::string>{"hello {\"a\":1}\n"}));
    EXPECT_EQ(sink.offered.back(), "");
}

TEST_F(TcpSocketTest, TwoLinesInOneReadAreOfferedOneAfterTheOther) {
    PeerWrites("one {}\ntwo {}\n", 3);
    EXPECT_EQ(sink.offered, (std::vector<std::string>{"one {}\ntwo {}\n", "two {}\n", ""}));
    EXPECT_EQ(sink.lines, (std::vector<std::string>{"one {}\n", "two {}\n"}));
}

TEST_F(TcpSocketTest, ManyLinesInOneWriteAreTakenInOrderAndTheRestIsKept) {
    // Each offer starts at the first line not yet taken, whatever the number of lines.
    std::string bytes;
    std::vector<std::string> expected;
    for (int i = 0; i < 2000; ++i) {
        expected.push_back(std::to_string(i) + (i % 7 == 0 ? "\n" : " {}\n"));
        bytes += expected.back();
    }
    boost::asio::write(peer, boost::asio::buffer(bytes + "tail {"));
    ASSERT_TRUE(RunUntil(loop, [&]() { return sink.offered.size() > 0 && sink.offered.back() == "tail {"; }));
    EXPECT_EQ(sink.lines, expected);
    PeerWrites("}\n", sink.offered.size() + 2);
    EXPECT_EQ(sink.lines.back(), "tail {}\n");
    EXPECT_EQ(sink.offered.back(), "");
}

TEST_F(TcpSocketTest, LinesOfOneReadAreOfferedAtRisingOffsetsOfTheSameBytes) {
    // Consumed lines are not cut from the front one by one: a read full of short lines
    // costs its length, not its length squared.
    PeerWrites("a\nbb\nccc\n", 4);
    EXPECT_EQ(sink.offsets, (std::vector<std::size_t>{0, 2, 5, 9}));
    EXPECT_EQ(sink.sizes, (std::vector<std::size_t>{9, 9, 9, 9}));
    // The next read starts on compacted bytes.
    PeerWrites("d\n", 6);
    EXPECT_EQ(sink.offsets.back(), 2u);
    EXPECT_EQ(sink.sizes.back(), 2u);
    EXPECT_EQ(sink.lines, (std::vector<std::string>{"a\n", "bb\n", "ccc\n", "d\n"}));
}

TEST_F(TcpSocketTest, CloseInsideALineStopsTheLinesBehindIt) {
    sink.onLine = [](std::shared_ptr<TcpSocket> closing) { closing->Close(); };
    PeerWrites("one {}\ntwo {}\nthree {}\n", 1);
    ASSERT_TRUE(RunUntil(loop, [&]() { return sink.Count("closed") == 1; }));
    EXPECT_EQ(sink.lines, (std::vector<std::string>{"one {}\n"}));
    EXPECT_EQ(sink.offered.size(), 1u);
}

TEST_F(TcpSocketTest, RepliesToTheLinesOfOneReadLeaveInOneWrite) {
    sink.onLine = [](std::shared_ptr<TcpSocket> answering) { answering->SendData({'r', '\n'}); };
    sturmetest::ConsoleLogCapture log(TarvinoxLog::kDetail);
    PeerWrites("1\n2\n3\n", 4);
    EXPECT_EQ(PeerReads(6), "r\nr\nr\n");
    EXPECT_NE(log.Text().find("TCP: Wrote 6 bytes"), std::string::npos) << log.Text();
    EXPECT_EQ(log.Text().find("TCP: Wrote 2 bytes"), std::string::npos) << log.Text();
}

TEST_F(TcpSocketTest, SlowLinesOfOneReadLetOtherWorkInBetween) {
    // Each line takes a third of a turn; work posted while the first is taken runs before
    // the last, and every line is still taken, in order.
    std::vector<std::string> order;
    sink.onLine = [&](std::shared_ptr<TcpSocket>) {
        if (order.empty()) boost::asio::post(loop, [&]() { order.push_back("other"); });
        order.push_back("line");
        std::this_thread::sleep_for(TcpSocket::kTurn / 3);
    };
    std::string bytes;
    for (int i = 0; i < 12; ++i) bytes += std::to_string(i) + "\n";
    PeerWrites(bytes, 13);
    ASSERT_EQ(sink.lines.size(), 12u);
    EXPECT_EQ(sink.lines.back(), "11\n");
    const auto other = std::find(order.begin(), order.end(), "other");
    ASSERT_NE(other, order.end());
    EXPECT_LT(other - order.begin(), 8) << "the other work waited for most of the lines";
    // Reading goes on after the last of them.
    PeerWrites("next\n", sink.offered.size() + 1);
    EXPECT_EQ(sink.lines.back(), "next\n");
}

TEST_F(TcpSocketTest, AConnectionsFirstLineWaitsForItsTurn) {
    // Other connections' turns wait when the first bytes come: the first line goes behind
    // them, as every later one would.
    boost::asio::write(peer, boost::asio::buffer(std::string("first\n")));
    LineTurns& turns = boost::asio::use_service<LineTurns>(loop);
    std::vector<std::string> order;
    for (const char* name : {"a", "b", "c"}) turns.Wait(loop, [&order, name]() { order.push_back(name); });
    sink.onLine = [&order](std::shared_ptr<TcpSocket>) { order.push_back("first"); };
    ASSERT_TRUE(RunUntil(loop, [&]() { return sink.lines.size() == 1; }));
    EXPECT_EQ(order, (std::vector<std::string>{"a", "b", "c", "first"}));
}

TEST_F(TcpSocketTest, ALineKnownToTakeLongTakesATurnOfItsOwnWhateverWentBeforeIt) {
    LineTurns& turns = boost::asio::use_service<LineTurns>(loop);
    turns.Costs().Learn("heavy", 1.0);
    // While the cheap line before it is taken, another connection's cheap line comes: it
    // goes before the heavy one.
    std::vector<std::string> order;
    sink.onLine = [&](std::shared_ptr<TcpSocket>) {
        order.push_back(sink.lines.back());
        if (sink.lines.size() == 1) turns.Wait(loop, [&order]() { order.push_back("other\n"); });
    };
    boost::asio::write(peer, boost::asio::buffer(std::string("x\nheavy {}\ny\n")));
    ASSERT_TRUE(RunUntil(loop, [&]() { return sink.lines.size() == 3; }));
    EXPECT_EQ(order, (std::vector<std::string>{"x\n", "other\n", "heavy {}\n", "y\n"}));
}

TEST_F(TcpSocketTest, FreshConnectionsOfAThousandCheapLinesGoAfterAnotherConnectionsLine) {
    // Connections with no lines taken before each read a thousand cheap lines at once;
    // another connection's line comes while they wait for their first turn, and goes
    // first: lines waiting behind a connection's next one are no light turn, whether a
    // cheap line was learnt to take 20 us or 3 us (a thousand of them, 3 ms, light work).
    const struct {
        int floods;
        double cheapLine;  ///< what a cheap line was learnt to take, 0: nothing learnt
    } cases[] = {{1, 0}, {1, 3e-6}, {4, 3e-6}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.floods) + " connections, cheap lines of " + std::to_string(c.cheapLine) + " s");
        boost::asio::io_context floodLoop;
        LineTurns& turns = boost::asio::use_service<LineTurns>(floodLoop);
        for (int i = 0; c.cheapLine > 0 && i < 1000; ++i) turns.Costs().Learn("getdevicestate", c.cheapLine);
        tcp::acceptor floodAcceptor(floodLoop, tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), 0));
        RecordingSocketSink floodSink;
        std::vector<std::unique_ptr<tcp::socket>> peers;
        std::vector<std::shared_ptr<TcpSocket>> sockets;
        for (int i = 0; i < c.floods; ++i) {
            peers.push_back(std::make_unique<tcp::socket>(floodLoop));
            bool taken = false;
            floodAcceptor.async_accept(*peers.back(),
                                       [&taken](const boost::system::error_code& error) { taken = !error; });
            sockets.push_back(std::make_shared<TcpSocket>(floodLoop));
            sockets.back()->Subscribe(&floodSink);
            sockets.back()->Connect(boost::asio::ip::make_address("127.0.0.1"), floodAcceptor.local_endpoint().port());
            ASSERT_TRUE(RunUntil(floodLoop, [&]() { return taken && floodSink.Count("connected") == i + 1; }));
        }
        std::vector<std::string> order;
        floodSink.onLine = [&](std::shared_ptr<TcpSocket>) {
            if (order.empty() || order.back() != "flood") order.push_back("flood");
        };
        std::string flood;
        for (int i = 0; i < 1000; ++i) flood += "getdevicestate\n";
        for (const auto& floodPeer : peers) boost::asio::write(*floodPeer, boost::asio::buffer(flood));
        // A light turn taken again and again for a while, so that the loop has read the
        // floods when the other line comes.
        const auto until = std::chrono::steady_clock::now() + 100ms;
        std::function<void()> waiting = [&]() {
            if (std::chrono::steady_clock::now() < until) {
                turns.Wait(floodLoop, waiting);
                return;
            }
            turns.Wait(floodLoop, [&order]() { order.push_back("other"); });
        };
        turns.Wait(floodLoop, waiting);
        ASSERT_TRUE(RunUntil(floodLoop, [&]() {
            return floodSink.lines.size() == 1000u * static_cast<std::size_t>(c.floods) &&
                   std::find(order.begin(), order.end(), "other") != order.end();
        }, 60s));
        EXPECT_EQ(order.front(), "other");
        for (const auto& socket : sockets) socket->Close();
        RunUntil(floodLoop, [&]() { return floodSink.Count("closed") == c.floods; });
    }
}

/// Whether nothing `holder`'s peer took or sent since `since` counted as moving.
bool StillSince(const DeviceBudget::Holder& holder, DeviceBudget::Clock::time_point since) {
    const DeviceBudget::Clock::time_point now = DeviceBudget::Device().Now();
    return holder.StandsStill(now, now - since);
}

TEST_F(TcpSocketTest, BlankLinesAreNoMovementOfThePeer) {
    const std::shared_ptr<DeviceBudget::Holder> holder = DeviceBudget::Device().HolderOf(socket.get());
    ASSERT_TRUE(holder);
    // The connection holds the start of a line, as the dispatcher would: what its peer
    // sends tells whether it moves.
    DeviceBudget::Charge unfinished = DeviceBudget::Charge::Inbound(DeviceBudget::Device(), holder);
    unfinished.Settle(64 * 1024);
    const auto stillSince = [&holder](DeviceBudget::Clock::time_point since) { return StillSince(*holder, since); };
    std::this_thread::sleep_for(1ms);
    const auto blanks = DeviceBudget::Device().Now();
    // A line of blanks, twice what must move to count as moving, then blank lines.
    const std::size_t lines = 100;
    PeerWrites(std::string(2 * DeviceBudget::kMovingBytes, ' ') + std::string(lines, '\n'), 1);
    ASSERT_TRUE(RunUntil(loop, [&]() { return sink.lines.size() == lines; }));
    EXPECT_TRUE(stillSince(blanks));
    // A line that makes work is movement.
    std::this_thread::sleep_for(1ms);
    const auto line = DeviceBudget::Device().Now();
    const std::string value(DeviceBudget::kMovingBytes, 'v');
    PeerWrites("set {\"value\":\"" + value + "\"}\n", sink.offered.size() + 1);
    ASSERT_TRUE(RunUntil(loop, [&]() { return sink.lines.size() == lines + 1; }));
    EXPECT_FALSE(stillSince(line));
}

TEST(TcpSocket, ThePeerMovesByWhatItTookNotByWhatWasWrittenForIt) {
    // A peer that takes next to nothing (its receive buffer small from the start), and a
    // connection with the send buffer of a small device: what is written for the peer
    // waits in the system, and then in the connection.
    boost::asio::io_context loop;
    const tcp::endpoint endpoint(boost::asio::ip::make_address("127.0.0.1"), NextPort());
    tcp::acceptor acceptor(loop);
    acceptor.open(endpoint.protocol());
    acceptor.set_option(tcp::acceptor::reuse_address(true));
    acceptor.set_option(boost::asio::socket_base::receive_buffer_size(4096));
    acceptor.bind(endpoint);
    acceptor.listen();
    tcp::socket peer(loop);
    bool accepted = false;
    acceptor.async_accept(peer, [&](const boost::system::error_code& error) { accepted = !error; });
    RecordingSocketSink sink;
    const auto socket = std::make_shared<TcpSocket>(loop);
    socket->Subscribe(&sink);
    socket->Connect(endpoint.address(), endpoint.port());
    ASSERT_TRUE(RunUntil(loop, [&]() { return accepted && sink.Count("connected") == 1; }));
    socket->GetBasicSocket().set_option(boost::asio::socket_base::send_buffer_size(16 * 1024));
    const std::shared_ptr<DeviceBudget::Holder> holder = DeviceBudget::Device().HolderOf(socket.get());
    ASSERT_TRUE(holder);

    constexpr std::size_t kOutput = 256 * 1024;
    socket->SendData(std::vector<unsigned char>(kOutput, 'o'));
    const auto sent = DeviceBudget::Device().Now();
    // Long enough for the connection to ask the system what the peer took, twice.
    RunFor(loop, TcpSocket::kTakenEvery * 2 + 500ms);
    int unacknowledged = 0;
    ASSERT_EQ(ioctl(socket->GetBasicSocket().native_handle(), SIOCOUTQ, &unacknowledged), 0);
    EXPECT_GE(unacknowledged, static_cast<int>(kOutput / DeviceBudget::kMovingShare))
        << "written into the system, more than must move to count as moving";
    EXPECT_EQ(holder->Held(), kOutput);
    EXPECT_TRUE(StillSince(*holder, sent)) << "the system took the bytes, not the peer";
    // The peer takes half of it: that moves it, once the connection learns of it.
    const auto reading = DeviceBudget::Device().Now();
    std::string half(kOutput / 2, '\0');
    bool read = false;
    boost::asio::async_read(peer, boost::asio::buffer(half),
                            [&](const boost::system::error_code& error, std::size_t) { read = !error; });
    ASSERT_TRUE(RunUntil(loop, [&]() { return read; }, 20s));
    RunFor(loop, TcpSocket::kTakenEvery + 500ms);
    EXPECT_GT(holder->Held(), 0u);
    EXPECT_FALSE(StillSince(*holder, reading));
    socket->Abort();
    RunUntil(loop, [&]() { return sink.Count("closed") == 1; });
}

TEST_F(TcpSocketTest, ACloseBetweenTurnsStopsTheLinesLeftAndIsReported) {
    bool posted = false;
    sink.onLine = [&](std::shared_ptr<TcpSocket> closing) {
        if (!posted) boost::asio::post(loop, [closing]() { closing->Close(); });
        posted = true;
        std::this_thread::sleep_for(TcpSocket::kTurn / 3);
    };
    std::string bytes;
    for (int i = 0; i < 12; ++i) bytes += std::to_string(i) + "\n";
    boost::asio::write(peer, boost::asio::buffer(bytes));
    ASSERT_TRUE(RunUntil(loop, [&]() { return sink.Count("closed") == 1; }));
    RunFor(loop, 30ms);
    EXPECT_EQ(sink.Count("closed"), 1);
    EXPECT_LT(sink.lines.size(), 12u);
}

TEST_F(TcpSocketTest, AnswerBeyondThePendingBytesDropsThemAndAsksOnceMore) {
    // This sink never answers 0: the socket must still stop after offering nothing.
    sink.answer = 1000;
    PeerWrites("abc", 2);
    RunFor(loop, 20ms);
    EXPECT_EQ(sink.offered, (std::vector<std::string>{"abc", ""}));
    sink.answer = -1;
    PeerWrites("next\n", 4);
    EXPECT_EQ(sink.lines, (std::vector<std::string>{"next\n"}));
}

TEST_F(TcpSocketTest, LinesTravelBothWays) {
    socket->SendData({'p', 'i', 'n', 'g', '\n'});
    EXPECT_EQ(PeerReads(5), "ping\n");
    PeerWrites("pong\n", 2);
    EXPECT_EQ(sink.lines, (std::vector<std::string>{"pong\n"}));
}

TEST_F(TcpSocketTest, LargeBuffersArriveWholeAndInCallOrder) {
    std::vector<unsigned char> big(1024 * 1024);
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<unsigned char>('a' + i % 26);
    big.back() = '\n';
    sturmetest::ConsoleLogCapture log(TarvinoxLog::kDetail);
    socket->SendData(big);
    socket->SendData({'t', 'a', 'i', 'l', '\n'});
    socket->SendData(big);
    const std::string received = PeerReads(2 * big.size() + 5);
    const std::string bigText(big.begin(), big.end());
    EXPECT_TRUE(received == bigText + "tail\n" + bigText);
    EXPECT_NE(log.Text().find("TCP: Wrote 1048576 bytes"), std::string::npos);
    EXPECT_TRUE(sink.events == (std::vector<std::string>{"connected"}));
}

TEST_F(TcpSocketTest, EmptyWriteCompletesWithoutEvent) {
    sturmetest::ConsoleLogCapture log(TarvinoxLog::kDetail);
    socket->SendData({});
    RunFor(loop, 20ms);
    EXPECT_NE(log.Text().find("TCP: Wrote 0 bytes"), std::string::npos);
    EXPECT_EQ(sink.events, (std::vector<std::string>{"connected"}));
}

TEST_F(TcpSocketTest, PeerCloseIsReportedOnceEvenWithWritesAfterIt) {
    sturmetest::ConsoleLogCapture log(TarvinoxLog::kWarning);
    peer.close();
    ASSERT_TRUE(RunUntil(loop, [&]() { return sink.Count("closed") == 1; }));
    EXPECT_EQ(sink.lastError, boost::asio::error::eof);
    for (int i = 0; i < 3; ++i) socket->SendData({'x', '\n'});
    RunFor(loop, 50ms);
    EXPECT_EQ(sink.Count("closed"), 1);
    EXPECT_NE(log.Text().find("TcpSocket::OnReceive() (End of file)"), std::string::npos);
}

TEST_F(TcpSocketTest, CloseWhileReadingReportsAbortOnce) {
    socket->Close();
    socket->Close();
    ASSERT_TRUE(RunUntil(loop, [&]() { return sink.Count("closed") == 1; }));
    EXPECT_EQ(sink.lastError, boost::asio::error::operation_aborted);
    socket->SendData({'x', '\n'});
    RunFor(loop, 30ms);
    EXPECT_EQ(sink.Count("closed"), 1);
    // The peer sees the connection end.
    std::array<char, 16> buffer;
    boost::system::error_code error;
    peer.read_some(boost::asio::buffer(buffer), error);
    EXPECT_EQ(error, boost::asio::error::eof);
}

TEST_F(TcpSocketTest, FailedWriteEndsTheConnectionAndLaterBytesAreDropped) {
    // A write fails while the read side is still open: once the sink learned the end,
    // nothing more may reach it.
    socket->GetBasicSocket().shutdown(tcp::socket::shutdown_send);
    socket->SendData({'x', '\n'});
    ASSERT_TRUE(RunUntil(loop, [&]() { return sink.Count("closed") == 1; }));
    EXPECT_FALSE(socket->GetBasicSocket().is_open());
    boost::system::error_code error;
    boost::asio::write(peer, boost::asio::buffer(std::string("late {}\n")), error);
    RunFor(loop, 50ms);
    EXPECT_TRUE(sink.offered.empty());
    EXPECT_EQ(sink.Count("closed"), 1);
}

TEST_F(TcpSocketTest, OutputBeyondTheLimitClosesTheConnection) {
    sturmetest::ConsoleLogCapture log(TarvinoxLog::kWarning);
    socket->SendData(std::vector<unsigned char>(TcpSocket::kMaxPendingOutput + 1, 'z'));
    ASSERT_TRUE(RunUntil(loop, [&]() { return sink.Count("closed") == 1; }));
    RunFor(loop, 30ms);
    EXPECT_EQ(sink.Count("closed"), 1);
    EXPECT_NE(log.Text().find("pending output over the limit"), std::string::npos);
}

TEST_F(TcpSocketTest, OutputRoomIsWhatTheBoundAndTheBudgetLeave) {
    bool byBudget = true;
    EXPECT_EQ(socket->OutputRoom(byBudget), TcpSocket::kMaxPendingOutput);
    EXPECT_FALSE(byBudget);
    DeviceBudget& budget = DeviceBudget::Device();
    const std::size_t limit = budget.Limit();
    budget.SetLimit(budget.Used() + 100000);
    EXPECT_EQ(socket->OutputRoom(byBudget), 100000u);
    EXPECT_TRUE(byBudget);
    // A connection may always queue short lines (an error reply reaches it however full the
    // budget is): that much is room too.
    budget.SetLimit(budget.Used() + 1000);
    EXPECT_EQ(socket->OutputRoom(byBudget), TcpSocket::kAlwaysOutput);
    EXPECT_TRUE(byBudget);
    budget.SetLimit(limit);
}

TEST_F(TcpSocketTest, SecondConnectThrowsOpenAndKeepsTheConnection) {
    try {
        socket->Connect(boost::asio::ip::make_address("127.0.0.1"), port);
        FAIL() << "no exception";
    } catch (const boost::system::system_error& e) {
        EXPECT_EQ(e.code(), boost::asio::error::already_open);
        EXPECT_NE(std::string(e.what()).find("open"), std::string::npos);
    }
    PeerWrites("still {}\n", 2);
    EXPECT_EQ(sink.lines, (std::vector<std::string>{"still {}\n"}));
}

TEST(TcpSocket, RefusedConnectIsRejected) {
    boost::asio::io_context loop;
    RecordingSocketSink sink;
    auto socket = std::make_shared<TcpSocket>(loop);
    socket->Subscribe(&sink);
    sturmetest::ConsoleLogCapture log(TarvinoxLog::kDetail);
    socket->Connect(boost::asio::ip::make_address("127.0.0.1"), NextPort());
    ASSERT_TRUE(RunUntil(loop, [&]() { return !sink.events.empty(); }));
    EXPECT_EQ(sink.events, (std::vector<std::string>{"rejected"}));
    EXPECT_EQ(sink.lastError, boost::asio::error::connection_refused);
    EXPECT_NE(log.Text().find("TQ7340I TcpSocket::OnConnect (Connection refused)"), std::string::npos);
}

TEST(TcpSocket, AcceptedSocketWhoseOptionsFailIsClosedAndReported) {
    boost::asio::io_context loop;
    RecordingSocketSink sink;
    auto socket = std::make_shared<TcpSocket>(loop);
    socket->Subscribe(&sink);
    socket->OnAccept();  // nothing was accepted into it: setting the options fails
    RunFor(loop, 20ms);
    EXPECT_EQ(sink.events, (std::vector<std::string>{"closed"}));
    EXPECT_EQ(sink.lastError, boost::asio::error::bad_descriptor);
}

}  // namespace
