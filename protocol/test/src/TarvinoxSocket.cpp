/*
 * Wraps a non-blocking socket and gives it waits of limited length. Stream or Datagram creates the
 * descriptor, Bind, Listen and Accept or Connect set it up, and Read, Write, Get and Put move
 * bytes through the one loop in Transfer, which tries the call first and polls in ticks when
 * nothing moves. The callers own the time limits: polls and budget are read and written back, so
 * one budget can span several calls. Fail and FailAlone record an error, log it and return the
 * failure code. A _socket of 0 means there is none.
 */
#include "TarvinoxSocket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "SocketTexts.h"
#include "SocketWait.h"
#include "TarvinoxStatus.h"
#include "TransferDirections.h"

namespace Tarvinox {

namespace {

constexpr int kListenBacklog = 128;
constexpr unsigned int kBindAttempts = 10;
constexpr uint64_t kTicksPerSecond = 100;
const char* const kBroadcastIPv6 = "Broadcast() not supported in ipv6";

// Address and port come in host byte order and leave in network order. Address 0 stays INADDR_ANY,
// which makes a bind cover every local interface.
struct sockaddr_in IPv4Address(uint32_t address, uint16_t port) {
    struct sockaddr_in target = {};
    target.sin_family = AF_INET;
    target.sin_port = htons(port);
    target.sin_addr.s_addr = htonl(address);
    return target;
}

/// Whole seconds of budget left, rounded up.
unsigned int SecondsLeft(uint64_t ticks) {
    // 470 ticks give (470 + 99) / 100 = 5 seconds and 1 tick gives 1, so only a spent budget comes
    // back as 0.
    const uint64_t seconds = (ticks + kTicksPerSecond - 1) / kTicksPerSecond;
    return seconds > std::numeric_limits<unsigned int>::max()
               ? std::numeric_limits<unsigned int>::max()
               : static_cast<unsigned int>(seconds);
}

}  // namespace

TarvinoxSocket::TarvinoxSocket() {
    _log = &g_Log;
    Init();
}

TarvinoxSocket::TarvinoxSocket(unsigned int socket) : TarvinoxSocket() {
    _socket = static_cast<int32_t>(socket);
}

TarvinoxSocket::~TarvinoxSocket() {
    Init();
}

void TarvinoxSocket::Init() {
    _bytesReceived = 0;
    _bytesSent = 0;
    _localAddress = 0;
    _remoteAddress = 0;
    _localPort = 0;
    _remotePort = 0;
    // The descriptor is forgotten here, not closed; Close or CloseSocket must come first if it is
    // still open.
    _socket = 0;
}

void TarvinoxSocket::Reset() {
    Init();
}

// The system error is passed in and not read from errno here, so a caller can save it before other
// calls change it. The text also yields the number kept in _lastError.
int TarvinoxSocket::Fail(const char* text, int systemError) {
    _lastError = static_cast<int>(MessageNumberOf(text));
    _lastSystemError = systemError;
    TarvinoxLog::ErrorWithArg(_log, text, int32_t(systemError));
    return kTarvinoxFailure;
}

int TarvinoxSocket::FailAlone(const char* text, unsigned int level) {
    _lastError = static_cast<int>(MessageNumberOf(text));
    TarvinoxLog::WriteAtLevel(_log, level, text);
    return kTarvinoxFailure;
}

int TarvinoxSocket::Succeed(const char* text, unsigned int level) {
    TarvinoxLog::WriteAtLevelWithArg(_log, level, text, uint32_t(_socket));
    return kTarvinoxSuccess;
}

int TarvinoxSocket::FailPending(const char* text) {
    int pending = 0;
    if (!ReadPendingError(_socket, pending)) return Fail(g_cSocketGetOptFail, 0);
    return Fail(text, pending);
}

int TarvinoxSocket::Block(bool blocking) {
    if (fcntl(_socket, F_SETFL, blocking ? 0 : O_NONBLOCK) != 0) {
        return Fail(g_cSocketBlockFail, errno);
    }
    return Succeed(g_cSocketBlockOK);
}

int TarvinoxSocket::Stream() {
    _socket = socket(AF_INET, SOCK_STREAM, 0);
    if (_socket < 0) {
        // 0 and not -1 marks the absence of a socket, and Close, CloseSocket and IsWritable test
        // for that.
        _socket = 0;
        return Fail(g_cSocketStreamFail, errno);
    }
    if (Block(false) != kTarvinoxSuccess) {
        Close();
        return kTarvinoxFailure;
    }
    return Succeed(g_cSocketStreamOK);
}

int TarvinoxSocket::Datagram() {
    _socket = socket(_family == AF_INET6 ? AF_INET6 : AF_INET, SOCK_DGRAM, 0);
    if (_socket < 0) {
        _socket = 0;
        return Fail(g_cSocketDatagramFail, errno);
    }
    if (Block(false) != kTarvinoxSuccess) {
        Close();
        return kTarvinoxFailure;
    }
    return Succeed(g_cSocketDatagramOK);
}

int TarvinoxSocket::Broadcast(bool on) {
    if (_family == AF_INET6) {
        TarvinoxLog::WriteAtLevel(_log, TarvinoxLog::kInfo, kBroadcastIPv6);
        return kTarvinoxSuccess;
    }
    if (_family != AF_INET) return kTarvinoxSuccess;
    if (!SetSocketOption(_socket, SO_BROADCAST, on ? 1 : 0)) {
        return Fail(g_cSocketBroadcastFail, errno);
    }
    return Succeed(g_cSocketBroadcastOK, TarvinoxLog::kDebug);
}

int TarvinoxSocket::BindTo(const void* address, unsigned int length, unsigned int attempts,
                           const char* failText, bool failBindOnOption, const char* detail) {
    // The option has to be set before bind to take effect. A caller that asks for failBindOnOption
    // gets its own failText recorded last, so _lastError names the bind and not the option.
    if (!SetSocketOption(_socket, SO_REUSEADDR, 1)) {
        const int error = errno;
        Fail(g_cSocketSetOptFail, error);
        return failBindOnOption ? Fail(failText, error) : kTarvinoxFailure;
    }
    int error = 0;
    // An address still in use may come free, so bind is tried again after a tick; with a single
    // attempt there is no sleep at all.
    for (unsigned int attempt = 0; attempt < attempts; ++attempt) {
        if (bind(_socket, static_cast<const struct sockaddr*>(address), length) == 0) {
            TarvinoxLog::DetailWithArg(_log, g_cSocketBindOK, std::string(detail));
            return kTarvinoxSuccess;
        }
        error = errno;
        if (attempts > 1) SleepOneTick();
    }
    return Fail(failText, error);
}

int TarvinoxSocket::Bind() {
    if (_family == AF_INET) {
        const struct sockaddr_in address = IPv4Address(_localAddress, _localPort);
        char detail[kAddrStringSize];
        GetLocalAddrString(detail);
        return BindTo(&address, sizeof address, kBindAttempts, g_cSocketBindFail, false,
                      detail);
    }
    if (_family == AF_INET6) {
        struct sockaddr_in6 address = {};
        address.sin6_family = AF_INET6;
        address.sin6_port = htons(_localPort);
        // The IPv6 address is copied byte for byte and so has to be in network order already,
        // unlike the port.
        std::memcpy(&address.sin6_addr, _localAddress6, sizeof _localAddress6);
        return BindTo(&address, sizeof address, kBindAttempts, g_cSocketBindFail, true, "ipv6");
    }
    return kTarvinoxSuccess;
}

int TarvinoxSocket::BindNoWait() {
    const struct sockaddr_in address = IPv4Address(_localAddress, _localPort);
    char detail[kAddrStringSize];
    GetLocalAddrString(detail);
    return BindTo(&address, sizeof address, 1, g_cSocketBindNoWaitFail, true, detail);
}

int TarvinoxSocket::Listen() {
    if (listen(_socket, kListenBacklog) != 0) return Fail(g_cSocketListenFail, errno);
    return Succeed(g_cSocketListenOK);
}

// Success does not mean a connection: with nothing pending the result is also success and
// *newSocket stays 0. A nonzero value is a descriptor the caller must close.
int TarvinoxSocket::Accept(unsigned int* newSocket) {
    if (newSocket != nullptr) *newSocket = 0;
    const SocketReadiness ready = PollSocket(_socket, true, false, false);
    if (ready.result < 0) {
        _lastSystemError = errno;
        // An interrupted poll finds nothing pending; the caller polls again.
        return _lastSystemError == EINTR ? kTarvinoxSuccess : Fail(g_cSocketSelectFail, errno);
    }
    if (ready.result == 0) return kTarvinoxSuccess;

    struct sockaddr_in peer = {};
    socklen_t peerLength = sizeof peer;
    // On Linux an accepted socket does not inherit O_NONBLOCK from the listener, so the flag is
    // asked for here.
    const int accepted = accept4(_socket, reinterpret_cast<struct sockaddr*>(&peer),
                                 &peerLength, SOCK_NONBLOCK);
    if (accepted < 0) return Fail(g_cSocketAcceptFail, errno);
    if (!SetSocketOption(accepted, SO_KEEPALIVE, 1)) {
        const int error = errno;
        close(accepted);
        return Fail(g_cSocketSetOptFail, error);
    }
    if (newSocket != nullptr) *newSocket = static_cast<unsigned int>(accepted);
    return Succeed(g_cSocketAcceptOK);
}

int TarvinoxSocket::Connect(unsigned int* polls) {
    const struct sockaddr_in target = IPv4Address(_remoteAddress, _remotePort);
    if (connect(_socket, reinterpret_cast<const struct sockaddr*>(&target), sizeof target) ==
        0) {
        TarvinoxLog::WriteAtLevel(_log, TarvinoxLog::kDetail, g_cSocketConnectOK);
        return kTarvinoxSuccess;
    }
    const int error = errno;
    if (error == EISCONN) {
        TarvinoxLog::WriteAtLevel(_log, TarvinoxLog::kDetail, g_cSocketConnectOK);
        return kTarvinoxFailure;
    }
    if (error != EAGAIN && error != EALREADY && error != EINPROGRESS) {
        return Fail(g_cSocketConnectFail, error);
    }

    SocketReadiness ready;
    // *polls drops by one for each tick slept, so after the loop 0 means a timeout. From 3, a
    // socket that is ready on the second poll leaves 2; one that is never ready sleeps three ticks
    // and fails. A value of 0 on entry times out without a poll.
    while (*polls > 0) {
        ready = PollSocket(_socket, true, true, true);
        if (ready.result != 0) break;
        SleepOneTick();
        --*polls;
    }
    if (*polls == 0) return FailAlone(g_cSocketConnectTimeout);
    if (ready.result < 0) {
        return errno == EINTR ? kTarvinoxFailure : Fail(g_cSocketSelectFail, errno);
    }
    if (ready.exception) return FailPending(g_cSocketConnectException);

    // Readable or writable: the attempt has ended, but a refused or reset attempt ends so
    // too, with its error pending.
    int pending = 0;
    if (!ReadPendingError(_socket, pending)) return Fail(g_cSocketGetOptFail, 0);
    if (pending != 0) return Fail(g_cSocketConnectException, pending);
    // Until connect() is asked again the system keeps the socket "connecting" and would
    // answer a later Connect with success rather than EISCONN.
    if (connect(_socket, reinterpret_cast<const struct sockaddr*>(&target), sizeof target) != 0 &&
        errno != EISCONN) {
        return Fail(g_cSocketConnectException, errno);
    }
    if (!SetSocketOption(_socket, SO_KEEPALIVE, 1)) return Fail(g_cSocketKeepAliveFail, errno);
    char detail[kAddrStringSize];
    GetRemoteAddrString(detail);
    TarvinoxLog::DetailWithArg(_log, g_cSocketConnectOK, std::string(detail));
    return kTarvinoxSuccess;
}

int TarvinoxSocket::Close() {
    if (_socket == 0) return kTarvinoxSuccess;
    // shutdown fails on a socket that was never connected; the error is noted, but the descriptor
    // must still be closed.
    if (shutdown(_socket, SHUT_RDWR) != 0) _lastSystemError = errno;
    const int closed = _socket;
    if (close(_socket) != 0) return Fail(g_cSocketCloseFail, errno);
    _socket = 0;
    TarvinoxLog::WriteAtLevelWithArg(_log, TarvinoxLog::kDetail, g_cSocketCloseOK,
                                     uint32_t(closed));
    return kTarvinoxSuccess;
}

// Leaves out the shutdown, which would end the connection for every process that shares the
// socket; here just this descriptor goes.
int TarvinoxSocket::CloseSocket() {
    if (_socket == 0) return kTarvinoxSuccess;
    if (close(_socket) != 0) return Fail(g_cSocketCloseFail, errno);
    _socket = 0;
    return kTarvinoxSuccess;
}

int TarvinoxSocket::IsWritable() {
    if (_socket == 0) return 0;
    return PollSocket(_socket, false, true, false).result > 0 ? 1 : 0;
}

// buffer must hold kAddrStringSize characters, the limit given to snprintf. The longest text, four
// three-digit numbers and a five-digit port, takes 21 characters and a closing zero.
int TarvinoxSocket::GetAddrString(char* buffer, unsigned int address, unsigned short port) {
    return std::snprintf(buffer, kAddrStringSize, "%u.%u.%u.%u:%u", (address >> 24) & 0xFFu,
                         (address >> 16) & 0xFFu, (address >> 8) & 0xFFu, address & 0xFFu,
                         unsigned(port));
}

int TarvinoxSocket::GetLocalAddrString(char* buffer) {
    return GetAddrString(buffer, _localAddress, _localPort);
}

int TarvinoxSocket::GetRemoteAddrString(char* buffer) {
    return GetAddrString(buffer, _remoteAddress, _remotePort);
}

// Succeeds as soon as minimum bytes have moved, even if maximum allows more. With minimum 3 and
// maximum 10, a first call that moves 2 is followed by one for up to 8, and if that moves 4 the
// result is success with *count 6. On failure *count still tells how much moved. Direction
// supplies the system call, the texts and the rule for which errors mean waiting. budget is in
// seconds and must not be null; count may be.
template <typename Direction>
int TarvinoxSocket::Transfer(const Direction& direction, typename Direction::Data data,
                             unsigned int minimum, unsigned int maximum, unsigned int* count,
                             unsigned int* budget) {
    if (maximum == 0) {
        if (count != nullptr) *count = 0;
        return kTarvinoxFailure;
    }
    uint64_t ticks = kTicksPerSecond * *budget;
    uint32_t moved = 0;
    int result = kTarvinoxFailure;
    for (;;) {
        const ssize_t n = direction.Move(_socket, data + moved, maximum - moved);
        const int error = errno;
        if (n > 0) {
            moved += static_cast<uint32_t>(n);
            (Direction::kSends ? _bytesSent : _bytesReceived) += static_cast<uint32_t>(n);
            if (moved >= minimum) {
                if (Direction::SuccessText() != nullptr) {
                    TarvinoxLog::DetailWithArg(_log, Direction::SuccessText(), moved);
                }
                result = kTarvinoxSuccess;
                break;
            }
            // Reached only when minimum is larger than maximum: without it the next call would ask
            // for 0 bytes.
            if (moved == maximum) break;
            continue;
        }
        // A receive that yields 0 ends the transfer, while a send that yields 0 is retried below.
        // The if constexpr leaves the block out for sends, which therefore need no kClosedLevel.
        if constexpr (!Direction::kSends) {
            if (n == 0) {
                FailAlone(g_cSocketRemoteHostCosed, Direction::kClosedLevel);
                break;
            }
        }
        if (n < 0 && !Direction::Waits(error)) {
            Fail(Direction::FailText(), error);
            break;
        }
        // The test follows the call, so a budget of 0 still makes one attempt and takes what is
        // already there.
        if (ticks == 0) {
            FailAlone(Direction::TimeoutText());
            break;
        }
        if (n == 0) {
            // A send that took nothing is tried again after a tick, without a poll.
            SleepOneTick();
            --ticks;
            continue;
        }

        SocketReadiness ready = PollSocket(_socket, !Direction::kSends, Direction::kSends, true);
        // ticks is above 0 here, so the decrement cannot wrap. When it reaches 0 the loop leaves
        // ready.result at 0, the check further down goes round again, and one last call is made
        // before the timeout is reported.
        while (ready.result == 0) {
            SleepOneTick();
            if (--ticks == 0) break;
            ready = PollSocket(_socket, !Direction::kSends, Direction::kSends, true);
        }
        if (ready.result < 0) {
            if (errno == EINTR) continue;
            Fail(g_cSocketSelectFail, errno);
            break;
        }
        if (ready.exception) {
            FailPending(Direction::ExceptionText());
            break;
        }
        if (ready.result == 0 || (Direction::kSends ? ready.writable : ready.readable)) continue;
        FailAlone(g_cSocketFDIsSetFail);
        break;
    }
    if (count != nullptr) *count = moved;
    *budget = SecondsLeft(ticks);
    return result;
}

int TarvinoxSocket::Read(unsigned char* data, unsigned int minimum, unsigned int maximum,
                         unsigned int* count, unsigned int* budget) {
    return Transfer(StreamReceive(), data, minimum, maximum, count, budget);
}

int TarvinoxSocket::Get(unsigned char* data, unsigned int minimum, unsigned int maximum,
                        unsigned int* count, unsigned int* budget) {
    return Transfer(DatagramReceive(), data, minimum, maximum, count, budget);
}

int TarvinoxSocket::Write(const unsigned char* data, unsigned int minimum,
                          unsigned int maximum, unsigned int* count, unsigned int* budget) {
    return Transfer(StreamSend(), data, minimum, maximum, count, budget);
}

int TarvinoxSocket::Put(const unsigned char* data, unsigned int minimum, unsigned int maximum,
                        unsigned int* count, unsigned int* budget) {
    // The target is built from _remoteAddress and _remotePort at each call, so both must be set
    // first and a Connect is not needed.
    return Transfer(DatagramSend(IPv4Address(_remoteAddress, _remotePort)), data, minimum,
                    maximum, count, budget);
}

}  // namespace Tarvinox
