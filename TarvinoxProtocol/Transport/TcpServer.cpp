#include "TcpServer.h"

#include <boost/asio/error.hpp>
#include <boost/asio/post.hpp>
#include <boost/system/system_error.hpp>

#include "TlsSocket.h"

namespace Tarvinox {

TcpServer::TcpServer(boost::asio::io_context& ioService)
    : _ioService(ioService), _acceptor(ioService), _retryTimer(ioService), _sink(nullptr), _tlsLevel(0) {
    _log = &g_Log;
}

void TcpServer::BindTo(const boost::asio::ip::address& address, uint16_t port) {
    const boost::asio::ip::tcp::endpoint endpoint(address, port);
    _acceptor.open(endpoint.protocol());
    _acceptor.set_option(boost::asio::socket_base::reuse_address(true));
    _acceptor.set_option(boost::asio::socket_base::keep_alive(true));
    _acceptor.set_option(boost::asio::ip::tcp::no_delay(true));
    _acceptor.bind(endpoint);
    _acceptor.listen(boost::asio::socket_base::max_listen_connections);
    initSSLContext();
    accept();
}

bool TcpServer::TlsFilesNamed() {
    if (_tlsLevel == 0) return false;
    if (_certFile.empty() || _keyFile.empty()) {
        // Sockets are still made for TLS: their handshakes have no certificate to offer.
        TarvinoxLog::WriteAtLevel(_log, TarvinoxLog::kWarning,
                                  "TQ5060W The TLS Level requires the cert and key to be defined");
        return false;
    }
    return true;
}

void TcpServer::initSSLContext() {
    if (TlsFilesNamed()) LoadTlsFiles();
}

void TcpServer::LoadTlsFiles() {
    if (!_tls.Load(_certFile, _keyFile, _dhFile)) {
        // Key exchanges stay forward-secret: TLS 1.3 and the ECDHE ciphers need no DH file.
        TarvinoxLog::WriteAtLevelWithArg(_log, TarvinoxLog::kWarning,
                                         "TQ5061W Diffie-Hellman parameters file not found, TLS runs without it",
                                         _dhFile);
    }
}

void TcpServer::ReloadSSLContext() {
    if (!TlsFilesNamed() || !_tls.Changed(_certFile, _keyFile, _dhFile)) return;
    try {
        LoadTlsFiles();
    } catch (const boost::system::system_error& e) {
        TarvinoxLog::WriteAtLevelWithArg(_log, TarvinoxLog::kWarning,
                                         "TQ5060W TLS files not reloaded, the previous ones stay in use", e.what());
    }
}

void TcpServer::accept() {
    TarvinoxLog::WriteAtLevel(_log, TarvinoxLog::kTrace, "TQ7343I TcpServer::accept");
    _acceptor.async_accept(_ioService, [this](const boost::system::error_code& error,
                                              boost::asio::ip::tcp::socket peer) {
        // The next accept is armed before the connection is handed on, so that nothing
        // the sink does can leave the server deaf. A failed accept (descriptors used up,
        // say) leaves the client waiting in the listen queue until the retry takes it.
        if (error.value() == 0) {
            accept();
        } else if (error != boost::asio::error::operation_aborted) {
            RetryAccept();
        }
        OnAccept(error, peer);
    });
}

void TcpServer::OnAccept(const boost::system::error_code& error, boost::asio::ip::tcp::socket& peer) {
    if (error == boost::asio::error::operation_aborted) {
        TarvinoxLog::WriteAtLevel(_log, TarvinoxLog::kDetail, "TQ7304I Acceptor socket closing");
        return;
    }
    if (error.value() != 0) {
        TarvinoxLog::WriteAtLevelWithArg(_log, TarvinoxLog::kWarning, "TQ7303W", error.message());
        return;
    }
    TarvinoxLog::WriteAtLevel(_log, TarvinoxLog::kDetail, "TQ7344I TcpServer::OnAccept socket accepted");
    // The socket object is made only now, so that its handshake uses the TLS files as
    // they are when the connection arrives.
    ReloadSSLContext();
    std::shared_ptr<TcpSocket> socket;
    try {
        if (_tlsLevel != 0) {
            socket = std::make_shared<TlsSocket>(_ioService, _tls.Server());
        } else {
            socket = std::make_shared<TcpSocket>(_ioService);
        }
    } catch (const boost::system::system_error& e) {
        TarvinoxLog::WriteAtLevelWithArg(_log, TarvinoxLog::kWarning, "TQ7303W", e.what());
        boost::system::error_code ignored;
        peer.close(ignored);
        return;
    }
    boost::system::error_code unknown;
    // A peer that left already has no endpoint: the connection is reported without one.
    socket->SetRemoteEndpoint(peer.remote_endpoint(unknown));
    socket->GetBasicSocket() = std::move(peer);
    if (!_sink->SocketAccepted(socket)) {
        boost::system::error_code ignored;
        socket->GetBasicSocket().close(ignored);
        return;
    }
    socket->OnAccept();
}

void TcpServer::RetryAccept() {
    _retryTimer.expires_after(kAcceptRetryDelay);
    _retryTimer.async_wait([this](const boost::system::error_code& error) {
        if (error.value() == 0 && _acceptor.is_open()) accept();
    });
}

void TcpServer::Close() {
    boost::asio::post(_acceptor.get_executor(), [this]() {
        _retryTimer.cancel();
        boost::system::error_code error;
        _acceptor.close(error);
        if (error) {
            TarvinoxLog::WriteAtLevel(_log, TarvinoxLog::kWarning, "TQ7302W Exception posted closing TCP acceptor");
            TarvinoxLog::WriteAtLevelWithArg(_log, TarvinoxLog::kWarning, "TQ7302W", error.message());
        }
    });
}

}  // namespace Tarvinox
