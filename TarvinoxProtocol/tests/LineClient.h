#pragma once

// Blocking protocol clients for the line server tests and benchmark: a TCP (optionally
// TLS) connection that sends bytes and reads whole lines, and a UDP socket that sends
// datagrams and reads the answers.

#include <openssl/ssl.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

namespace dispatchertest {

class LineClient {
public:
    /// Connects to address:port (IPv4 or IPv6 text); with `tls` runs a TLS handshake
    /// (no verification). Throws std::runtime_error when it cannot.
    LineClient(const std::string& address, uint16_t port, bool tls = false);
    ~LineClient();
    LineClient(const LineClient&) = delete;
    LineClient& operator=(const LineClient&) = delete;

    /// Sends all of `bytes`; false when the peer is gone.
    bool Send(const std::string& bytes);
    /// The next line without its line feed; false when none arrives within `timeout` or
    /// the peer closed first.
    bool ReadLine(std::string& line, std::chrono::milliseconds timeout = std::chrono::seconds(5));
    /// Sends `line` and a line feed, then reads one line; empty when none came.
    std::string RoundTrip(const std::string& line);
    /// True when nothing (not a byte) arrives within `quiet`.
    bool Silent(std::chrono::milliseconds quiet);
    /// True when the peer closed the connection within `timeout`.
    bool WaitClosed(std::chrono::milliseconds timeout);
    int Descriptor() const { return _fd; }

private:
    /// Reads what is there into _buffer, waiting up to `timeout`; false at end or error.
    bool Fill(std::chrono::milliseconds timeout);

    int _fd = -1;
    SSL_CTX* _context = nullptr;
    SSL* _ssl = nullptr;
    std::string _buffer;
    std::size_t _taken = 0;  ///< bytes of _buffer already read as lines
    bool _closed = false;
};

class DatagramClient {
public:
    /// A socket of the address's family on an ephemeral port; with `from`, bound to that
    /// local address (a loopback address other than 127.0.0.1 stands for another host).
    explicit DatagramClient(const std::string& address, uint16_t port, const std::string& from = std::string());
    ~DatagramClient();
    DatagramClient(const DatagramClient&) = delete;
    DatagramClient& operator=(const DatagramClient&) = delete;

    void Send(const std::string& datagram);
    /// The next datagram; false when none arrives within `timeout`.
    bool Receive(std::string& datagram, std::chrono::milliseconds timeout = std::chrono::seconds(5));

private:
    int _fd = -1;
    std::string _address;
    uint16_t _port;
};

}  // namespace dispatchertest
