#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/address.hpp>

#include <chrono>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "TempDir.h"

namespace transporttest {

using namespace std::chrono_literals;

/// Runs the event loops in turn until `done` holds or `timeout` passes; true when done.
bool RunUntil(std::initializer_list<boost::asio::io_context*> loops, const std::function<bool()>& done,
              std::chrono::milliseconds timeout = 5s);
bool RunUntil(boost::asio::io_context& loop, const std::function<bool()>& done,
              std::chrono::milliseconds timeout = 5s);
/// Runs the loop for the whole `duration`.
void RunFor(boost::asio::io_context& loop, std::chrono::milliseconds duration);

/// A port of its own for each test (never the device's protocol port).
uint16_t NextPort();

/// Runs a shell command; its exit status, with standard output and error in `output`.
int RunCommand(const std::string& command, std::string* output = nullptr);

/// Open descriptors of this process.
std::size_t OpenDescriptorCount();

/// A plain TCP client made with the system's calls: connects blocking, then reads and
/// writes without blocking, so the test's event loop can run in between.
class PlainClient {
public:
    /// Connects from `source` when one is given (an address of this host), else from the
    /// address the system picks.
    PlainClient(const boost::asio::ip::address& address, uint16_t port,
                const std::optional<boost::asio::ip::address>& source = std::nullopt);
    ~PlainClient();
    PlainClient(const PlainClient&) = delete;
    PlainClient& operator=(const PlainClient&) = delete;

    /// Queues bytes; Pump() sends them.
    void Send(const std::string& bytes);
    /// Sends what it can and reads what is there; false once the peer has closed.
    bool Pump();
    /// Everything received so far.
    const std::string& Received() const { return _received; }
    bool PeerClosed() const { return _peerClosed; }
    bool AllSent() const { return _outgoing.empty(); }
    int Descriptor() const { return _fd; }

private:
    int _fd;
    std::string _outgoing;
    std::string _received;
    bool _peerClosed = false;
};

/// A UDP socket made with the system's calls that records, for each datagram, the bytes,
/// the sender and the destination address (IPv4 or IPv6 packet information).
class DatagramCapture {
public:
    struct Datagram {
        std::string bytes;
        std::string sender;       ///< address:port, IPv6 in brackets
        std::string destination;  ///< the address the datagram was sent to
    };
    /// Binds to `bindAddress`, or to the wildcard address of the family, on `port`; IPv6
    /// joins ff02::1. A capture bound to one address sends from it and receives only
    /// what is sent to it.
    DatagramCapture(bool ipv6, uint16_t port,
                    const std::optional<boost::asio::ip::address>& bindAddress = std::nullopt);
    ~DatagramCapture();
    DatagramCapture(const DatagramCapture&) = delete;
    DatagramCapture& operator=(const DatagramCapture&) = delete;

    /// Reads what has arrived.
    void Pump();
    const std::vector<Datagram>& Datagrams() const { return _datagrams; }
    /// Sends from this socket.
    void SendTo(const std::string& bytes, const boost::asio::ip::address& address, uint16_t port);
    uint16_t Port() const { return _port; }

private:
    int _fd;
    uint16_t _port;
    std::vector<Datagram> _datagrams;
};

/// Waits until an IPv6 link-local address of eth0 is usable (its duplicate address
/// detection has ended); false after a few seconds.
bool WaitForIpv6LinkLocal();

/// Certificate, key and DH parameter files made by the openssl command in a fresh folder.
class TestCertificates {
public:
    TestCertificates();
    const std::string& Folder() const { return _folder.path(); }
    /// A new self-signed certificate and key for `commonName`, written to `cert` and `key`.
    static void Make(const std::string& cert, const std::string& key, const std::string& commonName);

    std::string cert;
    std::string key;
    std::string dh;

private:
    zqtest::TempDir _folder;
};

}  // namespace transporttest
