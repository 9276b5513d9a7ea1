// Timed reads and writes of the test socket on loopback. Needs the sandbox: it opens
// sockets.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "CapturedLog.h"
#include "LoopbackSockets.h"
#include "TarvinoxSocket.h"
#include "TarvinoxStatus.h"

namespace {

using brendiqtest::BoundPort;
using brendiqtest::ConnectedPair;
using brendiqtest::kLoopback;
using brendiqtest::LogOf;
using brendiqtest::MillisecondsSince;
using Tarvinox::TarvinoxSocket;
using testing::HasSubstr;
using testing::Not;
using Clock = std::chrono::steady_clock;

// 64 distinct bytes.
const unsigned char kBytes[] = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ+/";

/// A datagram socket bound to a free loopback port, closed with the object.
struct LoopbackDatagram {
    TarvinoxSocket socket;
    uint16_t port = 0;
    LoopbackDatagram() {
        socket._family = AF_INET;
        socket._localAddress = kLoopback;
        // The port is read back from the bound descriptor, since no number is chosen here. It
        // stays 0 if either call fails, which the tests check before they use it.
        if (socket.Datagram() == kTarvinoxSuccess && socket.Bind() == kTarvinoxSuccess) {
            port = BoundPort(socket._socket);
        }
    }
    ~LoopbackDatagram() { socket.Close(); }
    /// Sends `length` bytes to `target` from this socket.
    bool SendTo(const LoopbackDatagram& target, unsigned int length) {
        // Minimum and maximum are both `length`, so a partly sent datagram does not count as
        // success. `length` may be at most 64, the number of characters in kBytes.
        socket._remoteAddress = kLoopback;
        socket._remotePort = target.port;
        unsigned int budget = 1;
        return socket.Put(kBytes, length, length, nullptr, &budget) == kTarvinoxSuccess;
    }
};

class SocketTransfer : public ::testing::Test {
protected:
    ConnectedPair _pair;
    // The constructor of ConnectedPair just returns when a step fails. Checking here stops the
    // test before its body runs on sockets that are not connected.
    void SetUp() override { ASSERT_TRUE(_pair.Ready()); }
};

TEST_F(SocketTransfer, WriteThenReadMovesTheBytesAndCountsThem) {
    unsigned int sent = 0;
    unsigned int count = 0;
    unsigned int budget = 5;
    unsigned char data[64] = {};
    std::vector<int> results;
    // Both calls run inside the capture at the detail level, where the byte counts are logged.
    // Their results are collected and compared afterwards.
    const std::string text = LogOf(TarvinoxLog::kDetail, [&] {
        results.push_back(_pair.client.Write(kBytes, 10, 10, &sent, &budget));
        results.push_back(_pair.server.Read(data, 10, sizeof data, &count, &budget));
    });
    EXPECT_EQ(results, std::vector<int>(2, kTarvinoxSuccess));
    EXPECT_EQ(sent, 10u);
    // One budget served both calls and is still 5: a transfer that does not have to wait costs
    // nothing.
    EXPECT_EQ(budget, 5u);
    EXPECT_EQ(_pair.client._bytesSent, 10u);
    EXPECT_EQ(count, 10u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(data), 10), "0123456789");
    EXPECT_EQ(_pair.server._bytesReceived, 10u);
    EXPECT_THAT(text, HasSubstr("TQ1321I Bytes written to socket (10)"));
    EXPECT_THAT(text, HasSubstr("TQ1320I Bytes read from socket (10)"));
}

TEST_F(SocketTransfer, BudgetOfZeroWithNothingWaitingTimesOutAtOnce) {
    unsigned char data[16];
    // Starts at 99 so that the 0 expected below must have been stored by Read.
    unsigned int count = 99;
    unsigned int budget = 0;
    const Clock::time_point start = Clock::now();
    int result = 0;
    const std::string text = LogOf(TarvinoxLog::kInfo, [&] {
        result = _pair.server.Read(data, 1, sizeof data, &count, &budget);
    });
    EXPECT_LT(MillisecondsSince(start), 1000);
    EXPECT_EQ(result, kTarvinoxFailure);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(budget, 0u);
    EXPECT_EQ(_pair.server._lastError, 1385);
    EXPECT_THAT(text, HasSubstr("TQ1385E Timeout reading data from socket"));

    // With data already waiting, the one attempt moves it.
    ASSERT_EQ(send(_pair.client._socket, kBytes, 3, 0), 3);
    // Loopback may deliver the bytes a moment after send returns, so the read is tried up to 100
    // times, 10 ms apart. The budget is still 0, so no try waits by itself.
    for (int i = 0; i < 100 && _pair.server.Read(data, 3, 3, &count, &budget) != 1; ++i) {
        usleep(10000);
    }
    EXPECT_EQ(count, 3u);
}

TEST_F(SocketTransfer, ASilentPeerSpendsTheWholeBudget) {
    unsigned char data[16];
    unsigned int count = 0;
    unsigned int budget = 1;
    const Clock::time_point start = Clock::now();
    EXPECT_EQ(_pair.server.Read(data, 1, sizeof data, &count, &budget), kTarvinoxFailure);
    // The limit is far above the one second of budget, to leave room for a slow machine.
    EXPECT_LT(MillisecondsSince(start), 5000);
    EXPECT_EQ(budget, 0u);
    EXPECT_EQ(_pair.server._lastError, 1385);
}

TEST_F(SocketTransfer, AShortWaitCostsAtMostOneSecondOfBudget) {
    // The bytes come about 30 ms after the thread starts, so the read normally has to wait for
    // them.
    std::thread peer([this] {
        usleep(30000);
        send(_pair.client._socket, kBytes, 4, 0);
    });
    unsigned char data[16];
    unsigned int count = 0;
    unsigned int budget = 5;
    const int result = _pair.server.Read(data, 4, sizeof data, &count, &budget);
    // Joined before the checks, because destroying a thread that is still joinable ends the
    // program.
    peer.join();
    EXPECT_EQ(result, kTarvinoxSuccess);
    EXPECT_EQ(count, 4u);
    // The budget counts whole seconds, so a wait of some 30 ms may cost one of them or none: 4 and
    // 5 are both right.
    EXPECT_GE(budget, 4u);
    EXPECT_LE(budget, 5u);
}

TEST_F(SocketTransfer, AClosedPeerFailsTheReadWith1333AndKeepsTheBytesRead) {
    ASSERT_EQ(send(_pair.client._socket, kBytes, 5, 0), 5);
    // Bytes sent before the close still arrive ahead of the end of the stream. The read gets 5 of
    // the 10 it must have, then meets the end and fails, with `count` and the data telling what
    // came.
    _pair.client.Close();
    unsigned char data[64];
    unsigned int count = 0;
    unsigned int budget = 5;
    int result = 0;
    const std::string text = LogOf(TarvinoxLog::kInfo, [&] {
        result = _pair.server.Read(data, 10, sizeof data, &count, &budget);
    });
    EXPECT_EQ(result, kTarvinoxFailure);
    EXPECT_EQ(count, 5u);
    EXPECT_EQ(std::memcmp(data, kBytes, 5), 0);
    EXPECT_EQ(_pair.server._bytesReceived, 5u);
    EXPECT_EQ(_pair.server._lastError, 1333);
    EXPECT_THAT(text, HasSubstr("TQ1333I Remote host closed connection"));
}

TEST_F(SocketTransfer, LimitsOfTheCallWithoutARecord) {
    unsigned char data[16];
    struct Case {
        const char* name;
        unsigned int minimum;
        unsigned int maximum;
        unsigned int sent;
        int result;
        unsigned int count;
    };
    // In the second row 6 bytes are sent and 4 fill the maximum. The minimum of 8 is then out of
    // reach, so the read fails with 4 counted and leaves 2 unread. In the third row 2 bytes are
    // enough, as a minimum of 0 does not mean success without data.
    const std::vector<Case> cases = {
        {"maximum 0", 1, 0, 0, kTarvinoxFailure, 0},
        {"minimum above maximum", 8, 4, 6, kTarvinoxFailure, 4},
        {"minimum 0 acts as 1", 0, 16, 2, kTarvinoxSuccess, 2},
    };
    for (const Case& c : cases) {
        if (c.sent > 0) {
            ASSERT_EQ(send(_pair.client._socket, kBytes, c.sent, 0), ssize_t(c.sent));
        }
        // Cleared for each row, so that the 0 expected below shows that this call recorded no
        // error, even where it failed.
        _pair.server._lastError = 0;
        unsigned int count = 99;
        unsigned int budget = 3;
        EXPECT_EQ(_pair.server.Read(data, c.minimum, c.maximum, &count, &budget), c.result)
            << c.name;
        EXPECT_EQ(count, c.count) << c.name;
        EXPECT_EQ(_pair.server._lastError, 0) << c.name;
        // A maximum of 0 is refused before any waiting, so the budget must be whole. The other
        // rows may have to wait for their bytes, and their budget is left unchecked.
        if (c.maximum == 0) {
            EXPECT_EQ(budget, 3u) << c.name;
        }
        // Whatever the case left unread goes before the next one.
        while (recv(_pair.server._socket, data, sizeof data, 0) > 0) {
        }
    }
}

TEST_F(SocketTransfer, UrgentDataIsAnExceptionOfTheReceive) {
    // The urgent byte comes while the read waits (a receive would skip it and clear it).
    std::thread peer([this] {
        usleep(50000);
        send(_pair.client._socket, kBytes, 1, MSG_OOB);
    });
    unsigned char data[16];
    unsigned int count = 0;
    unsigned int budget = 5;
    const int result = _pair.server.Read(data, 1, sizeof data, &count, &budget);
    peer.join();
    EXPECT_EQ(result, kTarvinoxFailure);
    EXPECT_EQ(_pair.server._lastError, 1386);
    // The failure comes from the state of the socket and not from a failed system call, so there
    // is no errno value to keep.
    EXPECT_EQ(_pair.server._lastSystemError, 0);
}

TEST_F(SocketTransfer, WriteToAResetPeerFailsWithoutASignal) {
    // Lingering switched on with a time of 0 makes close reset the connection instead of ending it
    // in the normal way.
    struct linger reset = {1, 0};
    ASSERT_EQ(setsockopt(_pair.server._socket, SOL_SOCKET, SO_LINGER, &reset, sizeof reset), 0);
    _pair.server.CloseSocket();
    // Gives the reset time to reach the client.
    usleep(50000);
    unsigned int budget = 1;
    unsigned int count = 0;
    int result = kTarvinoxSuccess;
    // A write can still succeed if the reset has not been noticed yet, so up to ten are made until
    // one fails. By default SIGPIPE would end the process, so reaching the checks below shows that
    // none did.
    for (int i = 0; i < 10 && result == kTarvinoxSuccess; ++i) {
        result = _pair.client.Write(kBytes, 10, 10, &count, &budget);
    }
    EXPECT_EQ(result, kTarvinoxFailure);
    EXPECT_EQ(_pair.client._lastError, 1371);
    // Which of the two comes depends on whether the write meets the reset itself or a connection
    // already marked as broken.
    EXPECT_TRUE(_pair.client._lastSystemError == EPIPE ||
                _pair.client._lastSystemError == ECONNRESET)
        << _pair.client._lastSystemError;
}

TEST(SocketDatagrams, GetStopsAtTheDatagramThatReachesTheMinimum) {
    LoopbackDatagram receiver;
    LoopbackDatagram sender;
    ASSERT_NE(receiver.port, 0);
    ASSERT_NE(sender.port, 0);
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(sender.SendTo(receiver, 60));
    EXPECT_EQ(sender.socket._bytesSent, 180u);
    unsigned char data[200] = {};
    unsigned int count = 0;
    unsigned int budget = 5;
    // The first datagram brings 60 bytes, below the minimum of 100; the second makes 120 and ends
    // the call. The third stays unread although the 80 bytes left in `data` could hold it.
    ASSERT_EQ(receiver.socket.Get(data, 100, sizeof data, &count, &budget), kTarvinoxSuccess);
    EXPECT_EQ(count, 120u);
    EXPECT_EQ(std::memcmp(data, kBytes, 60), 0);
    // Each datagram starts again at the first byte of kBytes, so the second copy must lie directly
    // behind the first.
    EXPECT_EQ(std::memcmp(data + 60, kBytes, 60), 0);
    EXPECT_EQ(receiver.socket._bytesReceived, 120u);
}

TEST(SocketDatagrams, AnEmptyDatagramFailsGetWith1333AtTheDetailLevelOnly) {
    LoopbackDatagram receiver;
    LoopbackDatagram sender;
    ASSERT_NE(receiver.port, 0);
    struct sockaddr_in target = {};
    target.sin_family = AF_INET;
    target.sin_port = htons(receiver.port);
    target.sin_addr.s_addr = htonl(kLoopback);
    // A datagram of length 0 is valid and really arrives. sendto returns the number of bytes sent,
    // so 0 is success here and -1 would be failure.
    ASSERT_EQ(sendto(sender.socket._socket, kBytes, 0, 0,
                     reinterpret_cast<struct sockaddr*>(&target), sizeof target),
              0);
    unsigned char data[16];
    unsigned int count = 0;
    unsigned int budget = 5;
    int result = 0;
    const std::string text = LogOf(TarvinoxLog::kInfo, [&] {
        result = receiver.socket.Get(data, 1, sizeof data, &count, &budget);
    });
    EXPECT_EQ(result, kTarvinoxFailure);
    EXPECT_EQ(receiver.socket._lastError, 1333);
    // At this same level Read on a stream does log the message when its peer closes; Get must fail
    // with the same error number but stay silent.
    EXPECT_THAT(text, Not(HasSubstr("TQ1333I")));
}

}  // namespace
