/*
 * Blocking socket clients for tests: one speaks lines over TCP, optionally under TLS, the other
 * exchanges single datagrams. Received stream bytes gather in one buffer, which a single method
 * fills and the line reader consumes through an offset. That same method notices the end of the
 * connection, so waiting for silence or for a close also goes through it.
 */
#include "LineClient.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace dispatchertest {

namespace {

// Tries IPv4, then IPv6, and returns the length that connect, bind and sendto need for that
// family. Only numeric addresses pass; a host name such as "localhost" throws.
socklen_t Fill(const std::string& address, uint16_t port, sockaddr_storage& storage) {
    std::memset(&storage, 0, sizeof storage);
    auto* in = reinterpret_cast<sockaddr_in*>(&storage);
    if (inet_pton(AF_INET, address.c_str(), &in->sin_addr) == 1) {
        in->sin_family = AF_INET;
        in->sin_port = htons(port);
        return sizeof *in;
    }
    auto* in6 = reinterpret_cast<sockaddr_in6*>(&storage);
    if (inet_pton(AF_INET6, address.c_str(), &in6->sin6_addr) == 1) {
        in6->sin6_family = AF_INET6;
        in6->sin6_port = htons(port);
        return sizeof *in6;
    }
    throw std::runtime_error("not a numeric address: " + address);
}

// A hang-up or socket error also makes poll return above 0, so the caller's next read reports it.
// A negative timeout would wait without limit.
bool WaitReadable(int fd, std::chrono::milliseconds timeout) {
    pollfd poller{fd, POLLIN, 0};
    return poll(&poller, 1, static_cast<int>(timeout.count())) > 0;
}

}  // namespace

LineClient::LineClient(const std::string& address, uint16_t port, bool tls) {
    sockaddr_storage storage;
    // Qualified because the member Fill hides the namespace function inside this class.
    const socklen_t length = dispatchertest::Fill(address, port, storage);
    _fd = socket(storage.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (_fd < 0) throw std::runtime_error("socket: " + std::string(std::strerror(errno)));
    const int one = 1;
    setsockopt(_fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    if (connect(_fd, reinterpret_cast<sockaddr*>(&storage), length) != 0) {
        // Taken before close, which may change errno. The destructor does not run when a
        // constructor throws, so each failure path releases what it holds.
        const std::string reason = std::strerror(errno);
        close(_fd);
        throw std::runtime_error("connect: " + reason);
    }
    if (!tls) return;
    _context = SSL_CTX_new(TLS_client_method());
    // A new client context does not verify the peer by default, so a self-signed server
    // certificate is accepted.
    _ssl = SSL_new(_context);
    SSL_set_fd(_ssl, _fd);
    if (SSL_connect(_ssl) != 1) {
        SSL_free(_ssl);
        SSL_CTX_free(_context);
        close(_fd);
        throw std::runtime_error("TLS handshake failed");
    }
}

LineClient::~LineClient() {
    if (_ssl != nullptr) SSL_free(_ssl);
    if (_context != nullptr) SSL_CTX_free(_context);
    // SSL_set_fd leaves the descriptor with the caller, so SSL_free has not closed it.
    if (_fd >= 0) close(_fd);
}

bool LineClient::Send(const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t written;
        if (_ssl != nullptr) {
            written = SSL_write(_ssl, bytes.data() + done, static_cast<int>(bytes.size() - done));
        } else {
            // Without MSG_NOSIGNAL, a peer that has closed would end the test program with SIGPIPE
            // instead of making this return false.
            written = send(_fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        }
        if (written <= 0) {
            if (_ssl == nullptr && written < 0 && errno == EINTR) continue;
            return false;
        }
        done += static_cast<size_t>(written);
    }
    return true;
}

bool LineClient::Fill(std::chrono::milliseconds timeout) {
    if (_closed) return false;
    // Bytes OpenSSL has already decrypted are invisible to poll; waiting for the socket then could
    // time out with data at hand.
    if ((_ssl == nullptr || SSL_pending(_ssl) == 0) && !WaitReadable(_fd, timeout)) return false;
    char chunk[65536];
    const ssize_t got = _ssl != nullptr ? SSL_read(_ssl, chunk, sizeof chunk) : recv(_fd, chunk, sizeof chunk, 0);
    if (got <= 0) {
        // Both an orderly end and a read error count as closed, for good. A timeout returns false
        // above without setting this, which is how callers tell the two apart.
        _closed = true;
        return false;
    }
    _buffer.append(chunk, static_cast<size_t>(got));
    return true;
}

bool LineClient::ReadLine(std::string& line, std::chrono::milliseconds timeout) {
    // A fixed deadline, so a line arriving in pieces does not extend the wait.
    const auto end = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        // _taken is the offset of the first unread byte. With "a\nbc\nd" the calls return "a"
        // (_taken 2) and "bc" (_taken 5); the third erases 5 bytes and keeps "d" until its line
        // feed arrives, even across a timeout.
        const size_t lineFeed = _buffer.find('\n', _taken);
        if (lineFeed != std::string::npos) {
            line.assign(_buffer, _taken, lineFeed - _taken);
            _taken = lineFeed + 1;
            return true;
        }
        // The lines read go once the buffer holds no more, not one by one: a listing of
        // many lines is read in its length, not its length squared.
        _buffer.erase(0, _taken);
        _taken = 0;
        // A zero wait still takes what has already arrived.
        const auto left = std::max(std::chrono::milliseconds(0), std::chrono::duration_cast<std::chrono::milliseconds>(
                                                                      end - std::chrono::steady_clock::now()));
        if (!Fill(left)) return false;
    }
}

// Returns the next unread line, so earlier replies must have been read first. An empty result
// means a failed send, no reply in time or an empty line.
std::string LineClient::RoundTrip(const std::string& line) {
    std::string reply;
    if (!Send(line + "\n") || !ReadLine(reply)) return std::string();
    return reply;
}

bool LineClient::Silent(std::chrono::milliseconds quiet) {
    // Unread bytes, even part of a line, fail at once. _closed is tested last because Fill may set
    // it: a closed connection is not silent.
    return _taken == _buffer.size() && !Fill(quiet) && !_closed;
}

bool LineClient::WaitClosed(std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!_closed) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        // Keeps a negative wait from reaching poll. Bytes that arrive meanwhile stay buffered for
        // ReadLine.
        if (left.count() <= 0) return false;
        Fill(left);
    }
    return true;
}

DatagramClient::DatagramClient(const std::string& address, uint16_t port, const std::string& from)
    : _address(address), _port(port) {
    sockaddr_storage storage;
    // Needed here only for the address family; the socket is not connected, and Send builds the
    // destination again.
    Fill(address, port, storage);
    _fd = socket(storage.ss_family, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (_fd < 0) throw std::runtime_error("socket: " + std::string(std::strerror(errno)));
    if (from.empty()) return;
    sockaddr_storage local;
    // Port 0 lets the system pick a free port. `from` must be of the same family as `address`, or
    // bind fails.
    const socklen_t length = Fill(from, 0, local);
    if (bind(_fd, reinterpret_cast<sockaddr*>(&local), length) != 0) {
        close(_fd);
        throw std::runtime_error("bind " + from + ": " + std::string(std::strerror(errno)));
    }
}

DatagramClient::~DatagramClient() {
    if (_fd >= 0) close(_fd);
}

void DatagramClient::Send(const std::string& datagram) {
    sockaddr_storage storage;
    const socklen_t length = Fill(_address, _port, storage);
    sendto(_fd, datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr*>(&storage), length);
}

bool DatagramClient::Receive(std::string& datagram, std::chrono::milliseconds timeout) {
    if (!WaitReadable(_fd, timeout)) return false;
    // Larger than any UDP payload, so no datagram is cut. An empty datagram gives 0 and counts as
    // received, unlike on a stream.
    char chunk[65536];
    const ssize_t got = recv(_fd, chunk, sizeof chunk, 0);
    if (got < 0) return false;
    datagram.assign(chunk, static_cast<size_t>(got));
    return true;
}

}  // namespace dispatchertest
