// The command channel: command lines, byte reads and the serving state machine, over a
// socket pair and over loopback TCP with socat as the client. Needs the sandbox: it opens
// sockets.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#include "ChildProcess.h"
#include "CapturedLog.h"
#include "LoopbackSockets.h"
#include "TarvinoxChannel.h"
#include "TarvinoxStatus.h"
#include "TempDir.h"

namespace {

using brendiqtest::LogOf;
using brendiqtest::LoopbackListener;
using brendiqtest::MillisecondsSince;
using Tarvinox::TarvinoxChannel;
using testing::HasSubstr;
using Clock = std::chrono::steady_clock;

// The live bytes of a buffer are the _count bytes from _start on, so bytes already consumed in
// front of _start stay out. The explicit length keeps any NUL byte in the text.
std::string Held(const Tarvinox::TarvinoxBuffer& buffer) {
    return std::string(reinterpret_cast<const char*>(buffer._data + buffer._start),
                       buffer._count);
}

/// A channel on one end of a socket pair; the test plays the peer on the other.
class ChannelOverPair : public ::testing::Test {
protected:
    TarvinoxChannel _channel;
    int _peer = -1;

    // Both ends are non-blocking, so a read with nothing waiting comes back at once instead of
    // hanging the test. The channel is handed its end directly, without Stream or Connect.
    void SetUp() override {
        int ends[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, ends), 0);
        _channel._socket = ends[0];
        _peer = ends[1];
    }
    // GetCommandReadsOneLineWithoutItsEnd also calls this between its cases, so it has to leave
    // the fixture ready for another SetUp.
    void TearDown() override {
        _channel.CloseSocket();
        if (_peer >= 0) close(_peer);
    }
    // An empty string passes too: a send of zero bytes on a stream socket returns 0 and gives the
    // channel nothing to read.
    void Send(const std::string& bytes) {
        ASSERT_EQ(send(_peer, bytes.data(), bytes.size(), 0), ssize_t(bytes.size()));
    }
    // Resetting _peer keeps TearDown from closing the same number twice, when it might already
    // belong to another descriptor.
    void ClosePeer() {
        close(_peer);
        _peer = -1;
    }
    // One read of at most 256 bytes. No data yet, a closed channel and an error all give the empty
    // string.
    std::string Answer() {
        char data[256];
        const ssize_t n = recv(_peer, data, sizeof data, 0);
        return n > 0 ? std::string(data, size_t(n)) : std::string();
    }
};

TEST_F(ChannelOverPair, StartsWithItsDefaults) {
    EXPECT_EQ(_channel._done, 0);
    EXPECT_EQ(_channel._state, TarvinoxChannel::kInitState);
    EXPECT_EQ(_channel._defaultTimeout, 300u);
    EXPECT_EQ(_channel._timeout, 0u);
    EXPECT_EQ(_channel._input._count, 0u);
    EXPECT_EQ(_channel._log, &g_Log);
}

// Each case lists one result and one command per GetCommand call. The long line has 1200 bytes and
// no line end: the first call stops at 998, and the second returns the remaining 202 because the
// peer has closed. With no bytes held, the same close gives -1.
TEST_F(ChannelOverPair, GetCommandReadsOneLineWithoutItsEnd) {
    struct Case {
        const char* name;
        std::string bytes;
        bool closePeer;
        std::vector<int> results;
        std::vector<std::string> commands;
    };
    const std::string longLine(1200, 'q');
    const std::vector<Case> cases = {
        {"CR LF", "abc\r\n", false, {1}, {"abc"}},
        {"LF alone", "abc\n", false, {1}, {"abc"}},
        {"two lines", "get a\r\nset b\n", false, {1, 1}, {"get a", "set b"}},
        {"empty line", "\r\n", false, {1}, {""}},
        {"line cut at 998 bytes", longLine, true, {1, 1},
         {longLine.substr(0, 998), longLine.substr(998)}},
        {"nothing came", "", false, {-1}, {""}},
        {"nothing came, peer gone", "", true, {-1}, {""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The new socket pair drops whatever the last case left unread in the old one. The channel
        // object itself carries on, so a case should use up all it sends.
        TearDown();
        SetUp();
        Send(c.bytes);
        if (c.closePeer) ClosePeer();
        for (size_t i = 0; i < c.results.size(); ++i) {
            // A successful call leaves kHaveCommandState behind, so the state is put back before
            // each read. The time-out is reset as well, so that no call inherits what an earlier
            // one left.
            _channel._state = TarvinoxChannel::kNeedCommandState;
            _channel._timeout = 0;
            EXPECT_EQ(_channel.GetCommand(), c.results[i]) << i;
            EXPECT_EQ(Held(_channel._command), c.commands[i]) << i;
            // Only a complete command moves the state on. After -1 the machine still needs a
            // command and can try again.
            EXPECT_EQ(_channel._state, c.results[i] == 1 ? TarvinoxChannel::kHaveCommandState
                                                        : TarvinoxChannel::kNeedCommandState)
                << i;
        }
    }
}

TEST_F(ChannelOverPair, ACarriageReturnBeforeAnotherByteIsAnInvalidEnd) {
    Send("ab\rXcd\n");
    // GetCommand is called here without Do, so the test sets the state that Do would have reached.
    _channel._state = TarvinoxChannel::kNeedCommandState;
    int result = 0;
    const std::string text =
        LogOf(TarvinoxLog::kError, [&] { result = _channel.GetCommand(); });
    EXPECT_EQ(result, kTarvinoxFailure);
    EXPECT_EQ(_channel._lastError, 5505);
    EXPECT_EQ(_channel._state, TarvinoxChannel::kNeedCommandState);
    EXPECT_THAT(text, HasSubstr("TQ5505E Invalid end-of-command detected"));
    // The byte after the carriage return is consumed; the next command follows it.
    EXPECT_EQ(_channel.GetCommand(), kTarvinoxSuccess);
    EXPECT_EQ(Held(_channel._command), "cd");
}

// The 7 and the 5 are markers: received must be overwritten with 0, while the time-out must keep
// its 5. A maximum of zero wins over the larger minimum of 1, so this is a success and not a
// time-out.
TEST_F(ChannelOverPair, GetBytesWithMaximumZeroTouchesNothing) {
    _channel._timeout = 5;
    uint32_t received = 7;
    unsigned char byte = 0;
    EXPECT_EQ(_channel.GetBytes(&byte, 1, 0, received), kTarvinoxSuccess);
    EXPECT_EQ(received, 0u);
    EXPECT_EQ(_channel._bytesReceived, 0u);
    EXPECT_EQ(_channel._timeout, 5u);
    EXPECT_EQ(_channel._lastError, 0);
}

// Five bytes are required and two come, so the call uses up its time-out of 1 and fails with 1385.
// The two bytes are already in the caller's array by then, so a caller must look at received even
// after a failure.
TEST_F(ChannelOverPair, GetBytesReportsTheBytesThatCameBeforeATimeOut) {
    Send("ab");
    _channel._timeout = 1;
    unsigned char data[8] = {};
    uint32_t received = 0;
    const Clock::time_point start = Clock::now();
    EXPECT_EQ(_channel.GetBytes(data, 5, 5, received), kTarvinoxFailure);
    EXPECT_LT(MillisecondsSince(start), 5000);
    EXPECT_EQ(received, 2u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(data), 2), "ab");
    EXPECT_EQ(_channel._timeout, 0u);
    EXPECT_EQ(_channel._lastError, 1385);

    // A minimum below what came is a success.
    Send("xyz");
    // The first call counted the time-out down to 0, so it has to be set again before the next
    // read.
    _channel._timeout = 1;
    EXPECT_EQ(_channel.GetBytes(data, 2, 5, received), kTarvinoxSuccess);
    EXPECT_EQ(received, 3u);
    // The maximum of 5 leaves room for all three bytes, so none stay behind in _input.
    EXPECT_EQ(_channel._input._count, 0u);
}

// Four held bytes and five from the socket make up the nine asked for. Their order matters: held
// bytes arrived earlier, so reading the socket first would scramble the stream.
TEST_F(ChannelOverPair, GetBytesTakesHeldBytesBeforeReading) {
    const unsigned char held[] = {'h', 'e', 'l', 'd'};
    uint32_t length = sizeof held;
    _channel._input.Append(held, length);
    Send("-more");
    _channel._timeout = 1;
    unsigned char data[16] = {};
    uint32_t received = 0;
    EXPECT_EQ(_channel.GetBytes(data, 9, 9, received), kTarvinoxSuccess);
    EXPECT_EQ(received, 9u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(data), 9), "held-more");
}

// A command takes three steps, and the states listed are those found after each Do: the machine
// leaves kInitState, reads the line, then answers and returns to kInitState. Both commands arrive
// in one send, so reading the first must not lose the second.
TEST_F(ChannelOverPair, DoServesEachCommandWithUnknown) {
    _channel._defaultTimeout = 1;
    Send("first\r\nsecond\n");
    const std::vector<uint32_t> states = {TarvinoxChannel::kNeedCommandState,
                                          TarvinoxChannel::kHaveCommandState,
                                          TarvinoxChannel::kInitState};
    for (const char* command : {"first", "second"}) {
        for (uint32_t state : states) {
            ASSERT_EQ(_channel.Do(), kTarvinoxSuccess) << command;
            EXPECT_EQ(_channel._state, state) << command;
        }
        EXPECT_EQ(Held(_channel._command), command);
        EXPECT_EQ(Answer(), "@Unknown\r\n");
    }
    // Fewer than three bytes wait for more; they are not lost.
    Send("hi");
    EXPECT_EQ(_channel.Do(), kTarvinoxFailure);
    EXPECT_EQ(_channel._state, TarvinoxChannel::kInitState);
    // The line end brings the waiting bytes to three, which lets the machine leave kInitState. The
    // second Do then reads the whole command, including the two bytes sent earlier.
    Send("\n");
    EXPECT_EQ(_channel.Do(), kTarvinoxSuccess);
    EXPECT_EQ(_channel.Do(), kTarvinoxSuccess);
    EXPECT_EQ(Held(_channel._command), "hi");
}

TEST_F(ChannelOverPair, PutResponseSaysNothingWhenThePeerCannotTakeIt) {
    int small = 4096;
    // A small send buffer fills after fewer blocks.
    setsockopt(_channel._socket, SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
    const std::string block(1024, 'z');
    // The peer never reads, so the buffer fills until send fails. This loop ends only because the
    // socket is non-blocking.
    while (send(_channel._socket, block.data(), block.size(), 0) > 0) {
    }
    ASSERT_EQ(_channel.IsWritable(), 0);
    const uint32_t sent = _channel._bytesSent;
    // PutResponse returns success although nothing went out, so its result does not prove that the
    // peer was answered. Only the unchanged _bytesSent shows it.
    EXPECT_EQ(_channel.PutResponse(), kTarvinoxSuccess);
    EXPECT_EQ(_channel._bytesSent, sent);
}

TEST_F(ChannelOverPair, StatesThreeAndAboveEndTheMachine) {
    _channel._state = TarvinoxChannel::kFinishedState;
    EXPECT_EQ(_channel.Do(), kTarvinoxSuccess);
    EXPECT_EQ(_channel._done, 1);
    // Init clears _done, so that the 1 checked below must come from state 4. Both states end the
    // machine, but only the unknown one is a failure, recorded as 5503.
    _channel.Init();
    EXPECT_EQ(_channel._done, 0);
    _channel._state = 4;
    EXPECT_EQ(_channel.Do(), kTarvinoxFailure);
    EXPECT_EQ(_channel._done, 1);
    EXPECT_EQ(_channel._lastError, 5503);
}

TEST(TarvinoxChannel, AnswersSocatOverLoopback) {
    LoopbackListener listener;
    ASSERT_NE(listener.port, 0);
    zqtest::TempDir dir;
    const std::string request = dir.write("request", "hello\r\nget {\"path\":\"/a\"}\n");
    // The file is socat's source and standard output its sink. After the file ends, -t 5 leaves up
    // to five seconds for the answers to arrive, and -T 20 ends a connection that has gone idle.
    zqtest::ChildProcess client({"/usr/bin/socat", "-t", "5", "-T", "20",
                                 "OPEN:" + request + ",rdonly!!STDOUT",
                                 "TCP4:127.0.0.1:" + std::to_string(listener.port)});
    client.launch();

    TarvinoxChannel channel;
    channel._socket = static_cast<int32_t>(listener.AcceptOne());
    ASSERT_GT(channel._socket, 0);
    channel._defaultTimeout = 10;
    // Two commands at three steps each make six. The first line ends in CR LF and the second in LF
    // alone, and both are served.
    for (int step = 0; step < 6; ++step) ASSERT_EQ(channel.Do(), kTarvinoxSuccess) << step;
    EXPECT_EQ(Held(channel._command), "get {\"path\":\"/a\"}");
    // Closing the connection gives socat its end of file, so it has to come before the wait for
    // the client.
    channel.Close();
    EXPECT_EQ(client.wait(20000), 0) << client.errors();
    EXPECT_EQ(client.output(), "@Unknown\r\n@Unknown\r\n");
}

}  // namespace
