#include "TlsSocket.h"

#include <boost/asio/error.hpp>

namespace Tarvinox {

std::chrono::milliseconds TlsSocket::_handshakeTimeout = TlsSocket::kHandshakeTimeout;

TlsSocket::TlsSocket(boost::asio::io_context& ioService, boost::asio::ssl::context& context,
                     boost::asio::ssl::stream_base::handshake_type role)
    : TcpSocket(ioService),
      _stream(ioService, context),
      _role(role),
      _handshakeTimer(ioService),
      _handshakeLimit(_handshakeTimeout),
      _handshakeTimedOut(false) {}

TlsSocket::~TlsSocket() = default;

boost::asio::ip::tcp::socket& TlsSocket::GetBasicSocket() { return _stream.next_layer(); }

void TlsSocket::Handshake() {
    std::shared_ptr<TcpSocket> self = shared_from_this();
    // The timer holds only a weak reference: a socket whose handshake ended may go away
    // before the cancelled wait completes.
    std::weak_ptr<TcpSocket> weak = self;
    _handshakeTimer.expires_after(_handshakeLimit);
    _handshakeTimer.async_wait([this, weak](const boost::system::error_code& error) {
        std::shared_ptr<TcpSocket> alive = weak.lock();
        // An expiry queued just before the handshake ended must leave the socket alone.
        if (!alive || error == boost::asio::error::operation_aborted || _streamReady || _ended) return;
        _handshakeTimedOut = true;
        boost::system::error_code ignored;
        GetBasicSocket().close(ignored);
    });
    _stream.async_handshake(_role, [this, self](const boost::system::error_code& error) { OnHandshake(error); });
}

void TlsSocket::OnHandshake(const boost::system::error_code& error) {
    _handshakeTimer.cancel();
    if (error.value() != 0) {
        // A failed handshake ends the connection: nothing will read from it any more.
        boost::system::error_code ignored;
        GetBasicSocket().close(ignored);
        ReportRejected(_handshakeTimedOut ? boost::system::error_code(boost::asio::error::timed_out) : error);
        return;
    }
    StreamReady();
}

void TlsSocket::Receive() {
    // The handshake may already have read the first bytes into the TLS stream: waiting
    // on the socket for more could wait for ever.
    if (!_receiveBuffer) _receiveBuffer.reset(new unsigned char[kReceiveBufferSize]);
    ReadSome();
}

void TlsSocket::ReadSome() {
    std::shared_ptr<TcpSocket> self = shared_from_this();
    _stream.async_read_some(boost::asio::buffer(_receiveBuffer.get(), kReceiveBufferSize),
                            [this, self](const boost::system::error_code& error, std::size_t bytes) {
                                OnRead(error, bytes);
                            });
}

void TlsSocket::WriteSome() {
    std::shared_ptr<TcpSocket> self = shared_from_this();
    _stream.async_write_some(_outgoingBuffers, [this, self](const boost::system::error_code& error, std::size_t bytes) {
        OnWrote(error, bytes);
    });
}

}  // namespace Tarvinox
