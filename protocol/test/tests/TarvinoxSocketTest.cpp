// Set-up operations of the test socket on loopback. Needs the sandbox: it opens sockets.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#include "CapturedLog.h"
#include "LoopbackSockets.h"
#include "SocketTexts.h"
#include "TarvinoxSocket.h"
#include "TarvinoxStatus.h"

namespace {

using brendiqtest::BoundPort;
using brendiqtest::ClosedPort;
using brendiqtest::kLoopback;
using brendiqtest::LogOf;
using brendiqtest::LoopbackListener;
using brendiqtest::MillisecondsSince;
using Tarvinox::TarvinoxSocket;
using testing::HasSubstr;
using testing::Not;
using Clock = std::chrono::steady_clock;

// A query that fails leaves value at -1, so a check for a given domain, type or flag fails instead
// of reading an unset variable.
int SocketOption(int descriptor, int level, int option) {
    int value = -1;
    socklen_t length = sizeof value;
    getsockopt(descriptor, level, option, &value, &length);
    return value;
}

// Zero, and not -1, means that the object holds no descriptor. The constructor with a number takes
// over an existing descriptor and opens nothing.
TEST(TarvinoxSocket, StartsEmptyAndPointsAtTheProcessLog) {
    TarvinoxSocket socket;
    EXPECT_EQ(socket._log, &g_Log);
    EXPECT_EQ(socket._lastError, 0);
    EXPECT_EQ(socket._lastSystemError, 0);
    EXPECT_EQ(socket._socket, 0);
    EXPECT_EQ(socket._bytesReceived, 0u);
    EXPECT_EQ(socket._bytesSent, 0u);
    EXPECT_EQ(TarvinoxSocket(7u)._socket, 7);
}

// Addresses are in host byte order with the first octet in the high byte: 0x0A630001 splits into
// 0A, 63, 00 and 01, which gives 10.99.0.1. The result is the text length without its terminator.
// The longest text has 21 characters, so a buffer needs at least 22 bytes.
TEST(TarvinoxSocket, GetAddrStringWritesDottedAddressAndPort) {
    struct Case {
        unsigned int address;
        unsigned short port;
        const char* text;
    };
    const std::vector<Case> cases = {
        {0x7F000001u, 8081, "127.0.0.1:8081"},
        {0u, 0, "0.0.0.0:0"},
        {0xFFFFFFFFu, 65535, "255.255.255.255:65535"},
        {0x0A630001u, 4197, "10.99.0.1:4197"},
    };
    for (const Case& c : cases) {
        char buffer[TarvinoxSocket::kAddrStringSize];
        EXPECT_EQ(TarvinoxSocket::GetAddrString(buffer, c.address, c.port),
                  int(std::strlen(c.text)));
        EXPECT_STREQ(buffer, c.text);
    }
    TarvinoxSocket socket;
    // Local and remote values differ in both address and port, so a mix-up of the two pairs would
    // show.
    socket._localAddress = kLoopback;
    socket._localPort = 1;
    socket._remoteAddress = 0x0A000002u;
    socket._remotePort = 2;
    char buffer[TarvinoxSocket::kAddrStringSize];
    socket.GetLocalAddrString(buffer);
    EXPECT_STREQ(buffer, "127.0.0.1:1");
    socket.GetRemoteAddrString(buffer);
    EXPECT_STREQ(buffer, "10.0.0.2:2");
}

// Stream ignores _family, while Datagram makes an IPv6 socket for AF_INET6 and an IPv4 one for
// AF_INET and for 0.
TEST(TarvinoxSocket, StreamAndDatagramMakeNonBlockingSocketsOfTheirFamily) {
    struct Case {
        bool stream;
        uint16_t family;
        int domain;
        int type;
    };
    const std::vector<Case> cases = {
        {true, AF_INET, AF_INET, SOCK_STREAM},
        {true, AF_INET6, AF_INET, SOCK_STREAM},  // a stream socket is always IPv4
        {false, AF_INET, AF_INET, SOCK_DGRAM},
        {false, AF_INET6, AF_INET6, SOCK_DGRAM},
        {false, 0, AF_INET, SOCK_DGRAM},
    };
    for (const Case& c : cases) {
        TarvinoxSocket socket;
        socket._family = c.family;
        ASSERT_EQ(c.stream ? socket.Stream() : socket.Datagram(), kTarvinoxSuccess);
        ASSERT_GT(socket._socket, 0);
        // Domain, type and mode are asked of the kernel, not of the object, so they show what was
        // really created.
        EXPECT_EQ(SocketOption(socket._socket, SOL_SOCKET, SO_DOMAIN), c.domain);
        EXPECT_EQ(SocketOption(socket._socket, SOL_SOCKET, SO_TYPE), c.type);
        EXPECT_NE(fcntl(socket._socket, F_GETFL) & O_NONBLOCK, 0);
        EXPECT_EQ(socket.Close(), kTarvinoxSuccess);
        // A successful Close sets the descriptor back to 0, so a second Close has nothing to close
        // and cannot hit a number that was given out again.
        EXPECT_EQ(socket._socket, 0);
    }
}

TEST(TarvinoxSocket, SuccessLinesCarryTheDescriptorAtTheDetailLevel) {
    TarvinoxSocket socket;
    socket._family = AF_INET;
    socket._localAddress = kLoopback;
    std::vector<int> results;
    std::string descriptor;
    const std::string text = LogOf(TarvinoxLog::kDetail, [&] {
        results.push_back(socket.Stream());
        // The number is copied while the socket is open, because Close resets _socket before the
        // log text is compared.
        descriptor = std::to_string(socket._socket);
        results.push_back(socket.Bind());
        results.push_back(socket.Listen());
        results.push_back(socket.Close());
    });
    EXPECT_EQ(results, std::vector<int>(4, kTarvinoxSuccess));
    EXPECT_THAT(text, HasSubstr("TQ1304I Blocking mode set on socket (" + descriptor + ")"));
    EXPECT_THAT(text, HasSubstr("TQ1307I Stream socket created (" + descriptor + ")"));
    // The line shows the address that was asked for. Port 0 lets the kernel choose a port, and the
    // chosen one does not appear here.
    EXPECT_THAT(text, HasSubstr("TQ1310I Socket bind successful on address (127.0.0.1:0)"));
    EXPECT_THAT(text, HasSubstr("TQ1314I Socket is listening for connections (" + descriptor + ")"));
    EXPECT_THAT(text, HasSubstr("TQ1305I Socket connection closed (" + descriptor + ")"));
}

// The object does not own its descriptor: going out of scope leaves it open, and only Close or
// CloseSocket releases it. Code that drops a socket object without either call leaks the
// descriptor, unless it has passed the number on.
TEST(TarvinoxSocket, CloseWithoutDescriptorSucceedsSilentlyAndDestructionLeavesItOpen) {
    TarvinoxSocket empty;
    std::vector<int> results;
    const std::string text = LogOf(TarvinoxLog::kDebug, [&] {
        // A braced list is evaluated from left to right, so the three results match the calls in
        // the order written.
        results = {empty.Close(), empty.CloseSocket(), empty.IsWritable()};
    });
    EXPECT_EQ(results, (std::vector<int>{kTarvinoxSuccess, kTarvinoxSuccess, 0}));
    EXPECT_EQ(text, "");
    int descriptor = 0;
    {
        TarvinoxSocket socket;
        socket._family = AF_INET;
        ASSERT_EQ(socket.Datagram(), kTarvinoxSuccess);
        descriptor = socket._socket;
    }
    // F_GETFD fails only for a descriptor that is not open, which makes it a plain test of whether
    // the number is still in use.
    EXPECT_NE(fcntl(descriptor, F_GETFD), -1) << "the destructor closed the descriptor";
    // A second object adopts the number and closes it, which shows that ownership moves with the
    // number and not with the object that created it.
    TarvinoxSocket owner(static_cast<unsigned int>(descriptor));
    EXPECT_EQ(owner.CloseSocket(), kTarvinoxSuccess);
    EXPECT_EQ(owner._socket, 0);
    EXPECT_EQ(fcntl(descriptor, F_GETFD), -1);
}

// The holder keeps the port for the whole test, so each attempt of Bind meets EADDRINUSE, and Bind
// gives up with 1360. Bind tries for a limited time, which the 2000 ms bound checks. BindNoWait
// reports the same cause under its own number, 1361.
TEST(TarvinoxSocket, BindOnAHeldPortFailsWith1360AfterItsAttempts) {
    LoopbackListener holder;
    ASSERT_NE(holder.port, 0);
    TarvinoxSocket socket;
    socket._family = AF_INET;
    socket._localAddress = kLoopback;
    socket._localPort = holder.port;
    ASSERT_EQ(socket.Stream(), kTarvinoxSuccess);
    const Clock::time_point start = Clock::now();
    int result = 0;
    const std::string text = LogOf(TarvinoxLog::kInfo, [&] { result = socket.Bind(); });
    EXPECT_LT(MillisecondsSince(start), 2000);
    EXPECT_EQ(result, kTarvinoxFailure);
    EXPECT_EQ(socket._lastError, 1360);
    EXPECT_EQ(socket._lastSystemError, EADDRINUSE);
    EXPECT_THAT(text, HasSubstr("TQ1360E Unable to bind socket to listening address and port (98)"));
    // No 1359 line means that the socket options were accepted and that the bind itself was
    // refused.
    EXPECT_THAT(text, Not(HasSubstr("TQ1359E")));

    EXPECT_EQ(socket.BindNoWait(), kTarvinoxFailure);
    EXPECT_EQ(socket._lastError, 1361);
    EXPECT_EQ(socket._lastSystemError, EADDRINUSE);
    socket.Close();
}

// The socket exists, but Bind has no address form for family 0, so it skips the bind and still
// returns success. A caller therefore cannot take success as proof of a bound socket; the kernel's
// port of 0 shows that nothing happened.
TEST(TarvinoxSocket, BindOfAnUnknownFamilyBindsNothing) {
    TarvinoxSocket socket;
    socket._family = AF_INET;
    ASSERT_EQ(socket.Stream(), kTarvinoxSuccess);
    socket._family = 0;
    socket._localPort = 1;
    EXPECT_EQ(socket.Bind(), kTarvinoxSuccess);
    EXPECT_EQ(BoundPort(socket._socket), 0);
    socket.Close();
}

TEST(TarvinoxSocket, BindsAnIPv6DatagramSocketAndSkipsItsBroadcast) {
    TarvinoxSocket socket;
    socket._family = AF_INET6;
    std::memset(socket._localAddress6, 0, sizeof socket._localAddress6);
    // The IPv6 address is held as 16 bytes in network order, so the last byte alone makes the
    // loopback address.
    socket._localAddress6[15] = 1;  // ::1
    ASSERT_EQ(socket.Datagram(), kTarvinoxSuccess);
    std::vector<int> results;
    const std::string text = LogOf(TarvinoxLog::kDetail, [&] {
        results = {socket.Bind(), socket.Broadcast(true)};
    });
    EXPECT_EQ(results, std::vector<int>(2, kTarvinoxSuccess));
    // Broadcast returned success without touching the option, so only the kernel's value and the
    // log line tell that it did nothing. The option has to be read before Close.
    EXPECT_EQ(SocketOption(socket._socket, SOL_SOCKET, SO_BROADCAST), 0);
    socket.Close();
    EXPECT_THAT(text, HasSubstr("TQ1310I Socket bind successful on address (ipv6)"));
    EXPECT_THAT(text, HasSubstr("Broadcast() not supported in ipv6"));
}

TEST(TarvinoxSocket, BroadcastSetsTheOptionOnIPv4) {
    TarvinoxSocket socket;
    socket._family = AF_INET;
    ASSERT_EQ(socket.Datagram(), kTarvinoxSuccess);
    EXPECT_EQ(socket.Broadcast(true), kTarvinoxSuccess);
    // A set flag is only promised to be nonzero, so the check does not insist on 1.
    EXPECT_NE(SocketOption(socket._socket, SOL_SOCKET, SO_BROADCAST), 0);
    EXPECT_EQ(socket.Broadcast(false), kTarvinoxSuccess);
    EXPECT_EQ(SocketOption(socket._socket, SOL_SOCKET, SO_BROADCAST), 0);
    socket.Close();
}

// Nothing listens on the port, so the kernel refuses the connection. Connect finds that error on
// the socket and stops waiting, which is why some of the 200 polls must be left. The write that
// follows goes to an unconnected stream socket and has to fail with EPIPE alone.
TEST(TarvinoxSocket, RefusedConnectFailsWith1381AndALaterWriteRaisesNoSignal) {
    TarvinoxSocket socket;
    socket._remoteAddress = kLoopback;
    socket._remotePort = ClosedPort();
    ASSERT_NE(socket._remotePort, 0);
    ASSERT_EQ(socket.Stream(), kTarvinoxSuccess);
    unsigned int polls = 200;
    int result = 0;
    const std::string text = LogOf(TarvinoxLog::kInfo, [&] { result = socket.Connect(&polls); });
    EXPECT_EQ(result, kTarvinoxFailure);
    EXPECT_EQ(socket._lastError, 1381);
    EXPECT_EQ(socket._lastSystemError, ECONNREFUSED);
    EXPECT_GT(polls, 0u);
    EXPECT_THAT(text, HasSubstr("TQ1381E Exception posted to socket on connect (111)"));

    // SIGPIPE is not ignored in this process: a signal would end the test here.
    const unsigned char byte = 'x';
    // With a budget of 0 the write has no polls to spend on waiting, so its failure comes at once.
    unsigned int budget = 0;
    EXPECT_EQ(socket.Write(&byte, 1, 1, nullptr, &budget), kTarvinoxFailure);
    EXPECT_EQ(socket._lastError, 1371);
    EXPECT_EQ(socket._lastSystemError, EPIPE);
    socket.Close();
}

TEST(TarvinoxSocket, ConnectToAnUnansweringListenerTimesOutWith1380) {
    // A listener whose queue is full drops further handshakes without an answer.
    const int full = socket(AF_INET, SOCK_STREAM, 0);
    struct sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(kLoopback);
    ASSERT_EQ(bind(full, reinterpret_cast<struct sockaddr*>(&address), sizeof address), 0);
    // On Linux a backlog of 0 still lets one finished connection wait, so the queued socket below
    // is enough to fill the queue.
    ASSERT_EQ(listen(full, 0), 0);
    // The bind asked for port 0, so the real port is known only afterwards and has to be read
    // back.
    address.sin_port = htons(BoundPort(full));
    const int queued = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_EQ(connect(queued, reinterpret_cast<struct sockaddr*>(&address), sizeof address), 0);

    struct Case {
        unsigned int polls;
        long long withinMs;
    };
    // With 200 polls Connect counts down to 0 and gives up. With 0 it must time out promptly and
    // leave the count at 0: an unsigned count taken below zero would wrap to a huge number and
    // wait almost without end.
    for (const Case& c : {Case{200, 10000}, Case{0, 1000}}) {
        TarvinoxSocket socket;
        socket._remoteAddress = kLoopback;
        socket._remotePort = ntohs(address.sin_port);
        // 42 is a marker. A time-out is not an error of the system, so Connect must record 1380
        // and leave the old system error alone. After 1380, _lastSystemError therefore says
        // nothing about the cause.
        socket._lastSystemError = 42;
        ASSERT_EQ(socket.Stream(), kTarvinoxSuccess);
        unsigned int polls = c.polls;
        const Clock::time_point start = Clock::now();
        int result = 0;
        const std::string text =
            LogOf(TarvinoxLog::kInfo, [&] { result = socket.Connect(&polls); });
        EXPECT_LT(MillisecondsSince(start), c.withinMs) << c.polls;
        EXPECT_EQ(result, kTarvinoxFailure) << c.polls;
        EXPECT_EQ(socket._lastError, 1380) << c.polls;
        EXPECT_EQ(socket._lastSystemError, 42) << c.polls;
        EXPECT_EQ(polls, 0u) << c.polls;
        EXPECT_THAT(text, HasSubstr("TQ1380E Timeout connecting to host"));
        socket.Close();
    }
    // The listener has to stay open through the loop; once it is closed, a connect would be
    // refused with 1381 instead of timing out.
    close(queued);
    close(full);
}

TEST(TarvinoxSocket, ConnectAcceptAndASecondConnect) {
    LoopbackListener listener;
    ASSERT_NE(listener.port, 0);
    TarvinoxSocket client;
    client._remoteAddress = kLoopback;
    client._remotePort = listener.port;
    ASSERT_EQ(client.Stream(), kTarvinoxSuccess);
    unsigned int polls = 500;
    int result = 0;
    std::string text = LogOf(TarvinoxLog::kDetail, [&] { result = client.Connect(&polls); });
    ASSERT_EQ(result, kTarvinoxSuccess);
    // Polls left over show that Connect returned as soon as the connection stood, without using up
    // its budget.
    EXPECT_GT(polls, 0u);
    EXPECT_THAT(text, HasSubstr("TQ1319I Socket connection established (127.0.0.1:" +
                                std::to_string(listener.port) + ")"));
    EXPECT_EQ(SocketOption(client._socket, SOL_SOCKET, SO_KEEPALIVE), 1);
    EXPECT_EQ(client.IsWritable(), 1);

    const unsigned int accepted = listener.AcceptOne();
    ASSERT_GT(accepted, 0u);
    // On Linux an accepted socket does not inherit O_NONBLOCK from its listener, so the mode must
    // have been set on the new descriptor itself.
    EXPECT_NE(fcntl(int(accepted), F_GETFL) & O_NONBLOCK, 0);
    EXPECT_EQ(SocketOption(int(accepted), SOL_SOCKET, SO_KEEPALIVE), 1);
    // The accepted descriptor is a plain number that no socket object holds, so the test closes it
    // by hand.
    close(int(accepted));

    // Both fields are cleared so that the zeros checked below prove that the second Connect
    // recorded nothing.
    client._lastError = 0;
    client._lastSystemError = 0;
    polls = 5;
    text = LogOf(TarvinoxLog::kDetail, [&] { result = client.Connect(&polls); });
    // Connecting again fails without recording an error or spending a poll, so the return value is
    // the only sign of failure. The log line is the one for success but without the address in
    // parentheses, which tells it from the first.
    EXPECT_EQ(result, kTarvinoxFailure);
    EXPECT_EQ(polls, 5u);
    EXPECT_EQ(client._lastError, 0);
    EXPECT_EQ(client._lastSystemError, 0);
    EXPECT_THAT(text, HasSubstr("TQ1319I Socket connection established"));
    EXPECT_THAT(text, Not(HasSubstr("TQ1319I Socket connection established (")));
    client.Close();
}

// The 99 is a marker that Accept must overwrite with 0. An empty queue counts as success, so a
// caller has to check the returned descriptor as well as the result. With nothing pending, a null
// output pointer is accepted too.
TEST(TarvinoxSocket, AcceptWithNothingPendingSucceedsWithoutASocket) {
    LoopbackListener listener;
    ASSERT_NE(listener.port, 0);
    unsigned int accepted = 99;
    EXPECT_EQ(listener.socket.Accept(&accepted), kTarvinoxSuccess);
    EXPECT_EQ(accepted, 0u);
    EXPECT_EQ(listener.socket.Accept(nullptr), kTarvinoxSuccess);
    EXPECT_EQ(listener.socket._lastError, 0);
}

// The error fields keep the last failure, and later successes do not clear them. They mean
// something only right after a call has failed, so callers must look at the result first.
TEST(TarvinoxSocket, AFailureStaysRecordedAfterALaterSuccess) {
    LoopbackListener holder;
    TarvinoxSocket socket;
    socket._family = AF_INET;
    socket._localAddress = kLoopback;
    socket._localPort = holder.port;
    ASSERT_EQ(socket.Stream(), kTarvinoxSuccess);
    ASSERT_EQ(socket.BindNoWait(), kTarvinoxFailure);
    // A refused bind leaves the socket unbound, so the same descriptor can be bound again. Port 0
    // lets the kernel pick a free port.
    socket._localPort = 0;
    ASSERT_EQ(socket.BindNoWait(), kTarvinoxSuccess);
    ASSERT_EQ(socket.Listen(), kTarvinoxSuccess);
    EXPECT_EQ(socket._lastError, 1361);
    EXPECT_EQ(socket._lastSystemError, EADDRINUSE);
    socket.Close();
}

TEST(TarvinoxSocket, FailuresOfClosedDescriptorsAreRecorded) {
    // A descriptor that is not open: every call fails with its own number and EBADF. A
    // refused SO_REUSEADDR ends an IPv4 Bind alone, but is followed by the bind failure
    // in an IPv6 Bind and in BindNoWait.
    struct Case {
        const char* name;
        uint16_t family;
        // Lambdas without captures convert to this plain function pointer, so one table can hold
        // calls with different arguments.
        int (*call)(TarvinoxSocket&);
        int number;
        // The complete set of error lines that the call may log, in addition to being the ones it
        // must log.
        std::vector<std::string> lines;
    };
    const std::vector<Case> cases = {
        {"Block", AF_INET, [](TarvinoxSocket& s) { return s.Block(false); }, 1354,
         {"TQ1354E Unable to set socket blocking mode (9)"}},
        {"Listen", AF_INET, [](TarvinoxSocket& s) { return s.Listen(); }, 1364,
         {"TQ1364E Unable to listen on socket (9)"}},
        {"CloseSocket", AF_INET, [](TarvinoxSocket& s) { return s.CloseSocket(); }, 1355,
         {"TQ1355E Unable to close file (9)"}},
        {"Accept", AF_INET, [](TarvinoxSocket& s) { return s.Accept(nullptr); }, 1365,
         {"TQ1365E Select on socket failed (9)"}},
        {"Connect", AF_INET, [](TarvinoxSocket& s) { unsigned int p = 1; return s.Connect(&p); },
         1369, {"TQ1369E Unable to connect to host (9)"}},
        {"Broadcast", AF_INET, [](TarvinoxSocket& s) { return s.Broadcast(true); }, 1358,
         {"TQ1358E Unable to set broadcast setting for socket (9)"}},
        {"Bind IPv4", AF_INET, [](TarvinoxSocket& s) { return s.Bind(); }, 1359,
         {"TQ1359E Unable to set socket options (9)"}},
        {"Bind IPv6", AF_INET6, [](TarvinoxSocket& s) { return s.Bind(); }, 1360,
         {"TQ1359E Unable to set socket options (9)",
          "TQ1360E Unable to bind socket to listening address and port (9)"}},
        {"BindNoWait", AF_INET6, [](TarvinoxSocket& s) { return s.BindNoWait(); }, 1361,
         {"TQ1359E Unable to set socket options (9)",
          "TQ1361E Unable to bind socket to listening address and port (9)"}},
    };
    for (const Case& c : cases) {
        // High enough that the log capture's own file does not take it.
        int spare = 900;
        while (fcntl(spare, F_GETFD) != -1) ++spare;
        TarvinoxSocket socket(static_cast<unsigned int>(spare));
        socket._family = c.family;
        int result = 0;
        const std::string text = LogOf(TarvinoxLog::kError, [&] { result = c.call(socket); });
        EXPECT_EQ(result, kTarvinoxFailure) << c.name;
        // When a call logs two errors, the later one stays in _lastError: the IPv6 Bind logs 1359
        // and then 1360, and ends with 1360.
        EXPECT_EQ(socket._lastError, c.number) << c.name;
        EXPECT_EQ(socket._lastSystemError, EBADF) << c.name;
        // A failed call leaves the descriptor in place, and that includes CloseSocket, which
        // resets it only on success.
        EXPECT_EQ(socket._socket, spare) << c.name;
        for (const std::string& line : c.lines) EXPECT_THAT(text, HasSubstr(line)) << c.name;
        // Counting line ends catches extra errors as well: the IPv4 Bind must stop after its 1359
        // line, without a bind failure behind it.
        EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), long(c.lines.size()))
            << c.name << ": " << text;
    }
}

// An identifier cut short, a text without one and a null pointer all give 0, so 0 means that there
// is no message number.
TEST(SocketTexts, NumbersComeFromTheIdentifiers) {
    EXPECT_EQ(MessageNumberOf(g_cSocketReceiveTimeout), 1385u);
    EXPECT_EQ(MessageNumberOf(g_cSocketRemoteHostCosed), 1333u);
    EXPECT_EQ(MessageNumberOf("TQ12"), 0u);
    EXPECT_EQ(MessageNumberOf("Broadcast() not supported in ipv6"), 0u);
    EXPECT_EQ(MessageNumberOf(nullptr), 0u);
}

}  // namespace
