#pragma once

#include <boost/system/error_code.hpp>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace Tarvinox {

class TcpSocket;

/// Receives the events of TCP and TLS sockets, on the event loop's thread. A socket ends
/// with exactly one SocketRejected or SocketClosed, after which it reports nothing more.
class TcpSocketSink {
public:
    /// An outgoing connection is up (for TLS: before the handshake).
    virtual void SocketConnected(std::shared_ptr<TcpSocket> socket) = 0;
    /// An outgoing connection failed, or a TLS handshake failed or timed out.
    virtual void SocketRejected(std::shared_ptr<TcpSocket> socket, const boost::system::error_code& error) = 0;
    /// A read or write ended with an error: end of stream, reset, or cancellation by Close.
    virtual void SocketClosed(std::shared_ptr<TcpSocket> socket, const boost::system::error_code& error) = 0;
    /// Bytes are pending from `offset` on (there may be none); returns how many it
    /// consumed from there. It is asked again after every non-zero answer, so it must
    /// answer 0 when it takes nothing. The sink may move the vector elsewhere while it runs
    /// (so that the bytes are not copied once per line) but must hand it back unchanged
    /// before it returns. The bytes before `offset` were consumed earlier.
    virtual int32_t MessageReceived(std::shared_ptr<TcpSocket> socket, std::vector<unsigned char>& data,
                                    std::size_t offset) = 0;

protected:
    ~TcpSocketSink() = default;
};

}  // namespace Tarvinox
