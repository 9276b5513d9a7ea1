#pragma once

#include <boost/asio/ssl/context.hpp>
#include <boost/asio/ssl/stream.hpp>
#include <boost/asio/steady_timer.hpp>

#include <chrono>

#include "TcpSocket.h"

namespace Tarvinox {

/// A TcpSocket whose bytes travel over TLS. After the connection is established it runs
/// the handshake in its role, within a time limit, and only then reads and writes; a
/// failed or late handshake is reported as SocketRejected. No peer certificate is asked
/// for or verified.
class TlsSocket : public TcpSocket {
public:
    /// How long a handshake may take before the connection is given up.
    static constexpr std::chrono::milliseconds kHandshakeTimeout = std::chrono::seconds(10);

    /// `context` supplies every TLS setting; it is needed only during construction. The
    /// server role answers a peer's hello (accepted connections); the client role sends
    /// one (outgoing connections). Throws system_error "engine" when OpenSSL cannot
    /// allocate the connection.
    TlsSocket(boost::asio::io_context& ioService, boost::asio::ssl::context& context,
              boost::asio::ssl::stream_base::handshake_type role = boost::asio::ssl::stream_base::server);
    ~TlsSocket() override;

    /// The TCP socket beneath the TLS stream.
    boost::asio::ip::tcp::socket& GetBasicSocket() override;

    /// Replaces the handshake time limit of sockets created afterwards; for tests.
    static void SetHandshakeTimeoutForTesting(std::chrono::milliseconds timeout) { _handshakeTimeout = timeout; }

protected:
    /// Starts the handshake and its time limit.
    void Handshake() override;
    /// Reads at once: bytes may already wait inside the TLS stream.
    void Receive() override;
    void ReadSome() override;
    void WriteSome() override;

private:
    void OnHandshake(const boost::system::error_code& error);

    static std::chrono::milliseconds _handshakeTimeout;  ///< kHandshakeTimeout unless a test changed it

    boost::asio::ssl::stream<boost::asio::ip::tcp::socket> _stream;  ///< owns its own TCP socket
    boost::asio::ssl::stream_base::handshake_type _role;
    boost::asio::steady_timer _handshakeTimer;  ///< ends a handshake that takes too long
    std::chrono::milliseconds _handshakeLimit;  ///< the limit taken at construction
    bool _handshakeTimedOut;                    ///< the timer closed the connection
};

}  // namespace Tarvinox
