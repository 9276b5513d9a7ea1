#pragma once

#include <memory>

namespace Tarvinox {

class TcpSocket;

/// Receives each connection the TCP server accepted, before the socket starts its
/// handshake or reading.
class TcpServerEventSink {
public:
    /// `socket` is a TlsSocket when TLS is on. False refuses the connection: the server
    /// closes it at once and the socket never starts.
    virtual bool SocketAccepted(std::shared_ptr<TcpSocket> socket) = 0;

protected:
    ~TcpServerEventSink() = default;
};

}  // namespace Tarvinox
