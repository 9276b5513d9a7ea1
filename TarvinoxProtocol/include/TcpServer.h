#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "ICryptoInfo.h"
#include "TarvinoxLoggable.h"
#include "TcpServerEventSink.h"
#include "TcpSocket.h"
#include "TlsContext.h"

namespace Tarvinox {

/// The listening side of the transport: accepts connections one at a time, as plain
/// TcpSockets or, with a TLS level, as TlsSockets, and hands each to its sink. Keeps the
/// TLS settings and the TLS contexts of its transport. Runs on the event loop's thread;
/// Close only posts.
class TcpServer : public ICryptoInfo, public TarvinoxLoggable {
public:
    /// Pause before accepting again after an accept failed (descriptors used up, say).
    static constexpr std::chrono::milliseconds kAcceptRetryDelay = std::chrono::seconds(1);

    /// A closed acceptor, no TLS settings, level 0. Throws system_error "context" when
    /// OpenSSL cannot create a context.
    explicit TcpServer(boost::asio::io_context& ioService);
    TcpServer(const TcpServer&) = delete;
    TcpServer& operator=(const TcpServer&) = delete;

    const std::string& GetTlsCertFile() override { return _certFile; }
    const std::string& GetTlsKeyFile() override { return _keyFile; }
    const std::string& GetTlsDhFile() override { return _dhFile; }
    void SetTlsCertFile(const std::string& path) override { _certFile = path; }
    void SetTlsKeyFile(const std::string& path) override { _keyFile = path; }
    void SetTlsDhFile(const std::string& path) override { _dhFile = path; }
    /// 0: plain TCP; any other value: TLS, for the sockets created afterwards.
    void SetTlsLevel(uint8_t level) override { _tlsLevel = level; }
    uint8_t GetTlsLevel() const { return _tlsLevel; }

    /// The one receiver of accepted sockets; set before BindTo.
    void Subscribe(TcpServerEventSink* sink) { _sink = sink; }
    /// Opens, configures, binds and listens (with the system's largest backlog), loads the TLS files and starts accepting.
    /// Throws system_error: "open", "set_option", "bind", "listen", or a TLS file step.
    void BindTo(const boost::asio::ip::address& address, uint16_t port);
    /// Posts the closing of the acceptor and returns.
    void Close();

    /// The TLS contexts: the server one for accepted sockets, the client one for
    /// outgoing connections.
    TlsContext& GetTlsContext() { return _tls; }

private:
    /// Loads the TLS files when TLS is on (throws on a file error).
    void initSSLContext();
    /// Loads the TLS files, saying so when the named DH file is not there (throws on a
    /// file error).
    void LoadTlsFiles();
    /// For each accepted connection: loads the TLS files again when one of them changed;
    /// a failure keeps the current context.
    void ReloadSSLContext();
    /// True when TLS is on and the certificate and key are named; warns otherwise.
    bool TlsFilesNamed();
    /// Starts one accept.
    void accept();
    /// Wraps an accepted connection in a TcpSocket or TlsSocket and hands it to the sink.
    void OnAccept(const boost::system::error_code& error, boost::asio::ip::tcp::socket& peer);
    /// Accepts again after kAcceptRetryDelay.
    void RetryAccept();

    boost::asio::io_context& _ioService;
    TlsContext _tls;
    boost::asio::ip::tcp::acceptor _acceptor;
    boost::asio::steady_timer _retryTimer;  ///< pending while an accept waits to be retried
    TcpServerEventSink* _sink;              ///< not owned
    std::string _certFile;                  ///< certificate chain, PEM
    std::string _keyFile;                   ///< private key, PEM
    std::string _dhFile;                    ///< Diffie-Hellman parameters, PEM; may be empty
    uint8_t _tlsLevel;
};

}  // namespace Tarvinox
