#pragma once

#include <cstdint>

#include "TarvinoxLoggable.h"

namespace Tarvinox {

/// The test program's own thin wrapper of one BSD socket descriptor. Every socket it
/// creates is non-blocking; waiting is a zero-time poll followed by a 10 ms sleep.
///
/// Every operation returns 1 (success) or -1 (failure) unless said otherwise. A failure
/// records the four digits of its message identifier in _lastError and, where it has one,
/// the system error in _lastSystemError; a success leaves that record alone. Lines go to
/// _log under its level: failures at level 1 with the error as detail, successes at
/// level 5.
///
/// The owner writes the public fields directly before calling the operations. One thread
/// uses an object at a time. The destructor does not close the descriptor: owners call
/// Close() first.
class TarvinoxSocket : public TarvinoxLoggable {
public:
    /// Size of a buffer that holds any text of GetAddrString(), terminator included.
    static constexpr unsigned int kAddrStringSize = 22;

    TarvinoxSocket();
    /// Wraps a descriptor that is already open.
    explicit TarvinoxSocket(unsigned int socket);
    ~TarvinoxSocket();

    /// Clears the counters, addresses, ports and descriptor without closing anything;
    /// _family, _localAddress6 and the failure record are left alone.
    void Init();
    void Reset();

    /// Creates a non-blocking IPv4 stream socket in _socket.
    int Stream();
    /// Creates a non-blocking datagram socket: IPv6 when _family is AF_INET6, else IPv4.
    int Datagram();
    /// Makes _socket blocking (true) or non-blocking (false); replaces all status flags.
    int Block(bool blocking);
    /// Sets SO_BROADCAST on an IPv4 socket; does nothing (and succeeds) for other families.
    int Broadcast(bool on);
    /// Binds to the local address and port after _family (IPv4 or IPv6), with
    /// SO_REUSEADDR, trying up to 10 times 10 ms apart. Any other family binds nothing.
    int Bind();
    /// Binds to the local IPv4 address and port in one attempt, whatever _family holds.
    int BindNoWait();
    /// Listens with a backlog of 128.
    int Listen();
    /// Takes one pending connection without waiting. *newSocket (when given) receives its
    /// non-blocking descriptor, with SO_KEEPALIVE set, or 0 when none is pending.
    int Accept(unsigned int* newSocket);
    /// Connects to the remote IPv4 address and port, polling up to *polls times 10 ms
    /// apart; *polls receives the polls left (0 after a time-out). A connection refused
    /// or reset while pending fails with its error. On an already connected socket it
    /// returns -1 without a record.
    int Connect(unsigned int* polls);
    /// Shuts the connection down both ways and closes the descriptor.
    int Close();
    /// Closes the descriptor without shutdown and without a success line.
    int CloseSocket();
    /// 1 when the descriptor can be written now, else 0.
    int IsWritable();

    /// Writes "a.b.c.d:port" of a host-order address into `buffer` (kAddrStringSize bytes
    /// at least); returns the number of characters written.
    static int GetAddrString(char* buffer, unsigned int address, unsigned short port);
    int GetLocalAddrString(char* buffer);
    int GetRemoteAddrString(char* buffer);

    /// Timed transfers. Each moves at least `minimum` (at least one) and at most `maximum`
    /// bytes and succeeds as soon as the minimum has been moved. *count (when given)
    /// receives the bytes this call moved, also on failure. *budget is the time allowed in
    /// whole seconds; it receives what is left of it, rounded up, so a wait shorter than a
    /// second costs at most one. A maximum of 0 fails at once without a record. Sends
    /// never raise SIGPIPE.
    ///
    /// Receives from the connected peer of a stream socket.
    int Read(unsigned char* data, unsigned int minimum, unsigned int maximum,
             unsigned int* count, unsigned int* budget);
    /// Receives datagrams from any sender, one after the other into `data`.
    int Get(unsigned char* data, unsigned int minimum, unsigned int maximum,
            unsigned int* count, unsigned int* budget);
    /// Sends to the connected peer of a stream socket.
    int Write(const unsigned char* data, unsigned int minimum, unsigned int maximum,
              unsigned int* count, unsigned int* budget);
    /// Sends datagrams to _remoteAddress and _remotePort.
    int Put(const unsigned char* data, unsigned int minimum, unsigned int maximum,
            unsigned int* count, unsigned int* budget);

    uint32_t _bytesReceived;          ///< running total of bytes received by Read and Get
    uint32_t _bytesSent;              ///< running total of bytes sent by Write and Put
    uint32_t _localAddress;           ///< local IPv4 address, host byte order (0: any)
    uint32_t _remoteAddress;          ///< remote IPv4 address, host byte order
    uint16_t _localPort;              ///< local port, host byte order
    uint16_t _remotePort;             ///< remote port, host byte order
    int32_t _socket;                  ///< the descriptor; 0 means none
    uint16_t _family;                 ///< AF_INET or AF_INET6; set by the owner
    unsigned char _localAddress6[16]; ///< local IPv6 address, network byte order

protected:
    /// Records a failure of `text`'s number with `systemError`, writes the text with the
    /// error as detail at level 1, and returns -1.
    int Fail(const char* text, int systemError);
    /// Records a failure of `text`'s number, system error untouched, writes the text alone
    /// at `level`, and returns -1.
    int FailAlone(const char* text, unsigned int level = TarvinoxLog::kError);
    /// Writes a success line with the descriptor as detail at `level`; returns 1.
    int Succeed(const char* text, unsigned int level = TarvinoxLog::kDetail);

private:
    /// The pattern of the four timed transfers; `Direction` gives the system call, the
    /// counter, the errors that mean "wait" and the texts.
    template <typename Direction>
    int Transfer(const Direction& direction, typename Direction::Data data,
                 unsigned int minimum, unsigned int maximum, unsigned int* count,
                 unsigned int* budget);
    /// Reads the descriptor's pending error and fails with `text` and that error, or with
    /// "TQ1383E" and 0 when it cannot be read.
    int FailPending(const char* text);
    /// Sets SO_REUSEADDR and binds to `address`, up to `attempts` times (with a 10 ms pause
    /// after each failure when there are several); the success line carries `detail`. A
    /// refused option fails with 1359, followed by `failText` when `failBindOnOption`.
    int BindTo(const void* address, unsigned int length, unsigned int attempts,
               const char* failText, bool failBindOnOption, const char* detail);
};

}  // namespace Tarvinox
