#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <cstddef>
#include <deque>
#include <memory>
#include <vector>

#include "TarvinoxLoggable.h"
#include "TcpSocketSink.h"

namespace Tarvinox {

/// One stream connection, accepted by the TCP server or opened by the transport. Keeps
/// one read outstanding, hands the received bytes to its sink until the sink consumes no
/// more, and writes whole buffers one after the other in call order. Always owned through
/// std::shared_ptr: every pending operation keeps the socket alive. Everything runs on
/// the event loop's thread, except Close, which only posts.
class TcpSocket : public std::enable_shared_from_this<TcpSocket>, public TarvinoxLoggable {
public:
    /// Size of the read buffer, allocated once.
    static constexpr std::size_t kReceiveBufferSize = 65535;
    /// Output waiting to be written beyond this closes the connection: a peer that reads
    /// nothing cannot make the socket hold more.
    static constexpr std::size_t kMaxPendingOutput = 4 * 1024 * 1024;

    explicit TcpSocket(boost::asio::io_context& ioService);
    virtual ~TcpSocket();
    TcpSocket(const TcpSocket&) = delete;
    TcpSocket& operator=(const TcpSocket&) = delete;

    /// The one receiver of this socket's events; set before OnAccept or Connect.
    void Subscribe(TcpSocketSink* sink) { _sink = sink; }
    /// Sets SO_REUSEADDR, SO_KEEPALIVE and TCP_NODELAY; throws system_error "set_option".
    void SetSocketOptions();
    /// Called by the TCP server once a connection was accepted into GetBasicSocket(): sets
    /// the options, then starts the handshake (TLS) or reading. A socket whose options
    /// cannot be set is closed and reported closed.
    void OnAccept();
    /// Opens the socket ("open" on failure, also when already open), sets the options and
    /// starts connecting; the outcome arrives as SocketConnected or SocketRejected.
    void Connect(const boost::asio::ip::address& address, unsigned short port);
    /// Posts the closing of the connection and returns. Pending operations end with
    /// operation-aborted, which the sink learns as SocketClosed or SocketRejected.
    void Close();
    /// Queues a copy of the bytes; each buffer is written whole, in call order. Bytes
    /// given before the connection is ready (TLS handshake) wait for it. A socket that has
    /// already ended drops them.
    void SendData(const std::vector<unsigned char>& data);

    /// The TCP socket that carries the connection.
    virtual boost::asio::ip::tcp::socket& GetBasicSocket();

protected:
    /// Starts the byte stream of a new connection: here, at once.
    virtual void Handshake();
    /// Arms one read; the completion calls OnReceive and re-arms while there is no error.
    virtual void Receive();
    /// Starts writing the buffer at the front of the queue; the completion calls OnWrite.
    virtual void WriteFront();

    /// The stream may carry data: flushes what was queued and starts reading.
    void StreamReady();
    void OnConnect(const boost::system::error_code& error);
    void OnReceive(const boost::system::error_code& error, std::size_t bytes);
    void OnWrite(const boost::system::error_code& error, std::size_t bytes);
    /// Reports the end of the socket once: SocketRejected or SocketClosed. A closed report
    /// also closes the connection and drops unconsumed bytes: nothing more is read after it.
    void ReportRejected(const boost::system::error_code& error);
    void ReportClosed(const boost::system::error_code& error);

    TcpSocketSink* _sink;                          ///< not owned; null until Subscribe
    boost::asio::ip::tcp::socket _socket;          ///< the plain connection
    std::vector<unsigned char> _pendingData;       ///< received, not yet consumed
    std::vector<unsigned char> _receiveBuffer;     ///< kReceiveBufferSize bytes, reused by every read
    std::deque<std::vector<unsigned char>> _writeQueue;  ///< front: being written
    std::size_t _pendingOutput;                    ///< bytes in _writeQueue
    bool _writing;                                 ///< a write of the front is outstanding
    bool _streamReady;                             ///< connected (and handshaken)
    bool _ended;                                   ///< SocketRejected or SocketClosed was reported

private:
    /// Writes the next buffer when the stream is ready and no write is outstanding.
    void WriteNext();
    /// Closes the basic socket now, on the loop's thread.
    void CloseNow();
};

}  // namespace Tarvinox
