#include "TcpSocket.h"

#include <boost/asio/post.hpp>
#include <boost/asio/write.hpp>
#include <boost/system/system_error.hpp>

#include <algorithm>
#include <string>

namespace Tarvinox {

TcpSocket::TcpSocket(boost::asio::io_context& ioService)
    : _sink(nullptr),
      _socket(ioService),
      _receiveBuffer(kReceiveBufferSize, 0),
      _pendingOutput(0),
      _writing(false),
      _streamReady(false),
      _ended(false) {
    _log = &g_Log;
}

TcpSocket::~TcpSocket() = default;

boost::asio::ip::tcp::socket& TcpSocket::GetBasicSocket() { return _socket; }

void TcpSocket::SetSocketOptions() {
    boost::asio::ip::tcp::socket& socket = GetBasicSocket();
    socket.set_option(boost::asio::socket_base::reuse_address(true));
    socket.set_option(boost::asio::socket_base::keep_alive(true));
    socket.set_option(boost::asio::ip::tcp::no_delay(true));
}

void TcpSocket::OnAccept() {
    try {
        SetSocketOptions();
    } catch (const boost::system::system_error& e) {
        // The sink already holds this socket: it must learn that the connection is gone.
        TarvinoxLog::WriteAtLevelWithArg(_log, TarvinoxLog::kWarning, "TcpSocket::OnAccept()", e.what());
        CloseNow();
        ReportClosed(e.code());
        return;
    }
    Handshake();
}

void TcpSocket::Connect(const boost::asio::ip::address& address, unsigned short port) {
    const boost::asio::ip::tcp::endpoint endpoint(address, port);
    GetBasicSocket().open(endpoint.protocol());
    SetSocketOptions();
    std::shared_ptr<TcpSocket> self = shared_from_this();
    GetBasicSocket().async_connect(endpoint, [self](const boost::system::error_code& error) {
        self->OnConnect(error);
    });
}

void TcpSocket::OnConnect(const boost::system::error_code& error) {
    TarvinoxLog::WriteAtLevelWithArg(_log, TarvinoxLog::kDetail, "TQ7340I TcpSocket::OnConnect", error.message());
    if (error.value() != 0) {
        ReportRejected(error);
        return;
    }
    _sink->SocketConnected(shared_from_this());
    Handshake();
}

void TcpSocket::Close() {
    std::shared_ptr<TcpSocket> self = shared_from_this();
    boost::asio::post(GetBasicSocket().get_executor(), [self]() { self->CloseNow(); });
}

void TcpSocket::CloseNow() {
    boost::system::error_code error;
    GetBasicSocket().close(error);
    if (error) {
        TarvinoxLog::WriteAtLevel(_log, TarvinoxLog::kWarning, "TQ7300W Exception posted on TCP socket shutdown");
        TarvinoxLog::WriteAtLevelWithArg(_log, TarvinoxLog::kWarning, "TQ7300W", error.message());
    }
}

void TcpSocket::Handshake() { StreamReady(); }

void TcpSocket::StreamReady() {
    _streamReady = true;
    WriteNext();
    Receive();
}

void TcpSocket::Receive() {
    std::shared_ptr<TcpSocket> self = shared_from_this();
    _socket.async_read_some(boost::asio::buffer(_receiveBuffer),
                            [self](const boost::system::error_code& error, std::size_t bytes) {
                                self->OnReceive(error, bytes);
                                if (error.value() == 0 && !self->_ended) self->Receive();
                            });
}

void TcpSocket::OnReceive(const boost::system::error_code& error, std::size_t bytes) {
    if (error.value() != 0) {
        TarvinoxLog::WriteAtLevelWithArg(_log, TarvinoxLog::kWarning, "TcpSocket::OnReceive()", error.message());
        ReportClosed(error);
        return;
    }
    // Bytes that were already on their way when the end was reported belong to no
    // connection the sink still knows.
    if (_ended) return;
    _pendingData.insert(_pendingData.end(), _receiveBuffer.begin(), _receiveBuffer.begin() + bytes);
    std::shared_ptr<TcpSocket> self = shared_from_this();
    for (;;) {
        const bool offeredNothing = _pendingData.empty();
        // The count is taken as unsigned: a negative answer consumes everything.
        const uint32_t consumed = static_cast<uint32_t>(_sink->MessageReceived(self, _pendingData));
        // Nothing can be consumed from nothing: whatever the answer, asking again would
        // only spin.
        if (consumed == 0 || offeredNothing || _ended) return;
        const std::size_t drop = std::min<std::size_t>(consumed, _pendingData.size());
        _pendingData.erase(_pendingData.begin(), _pendingData.begin() + drop);
    }
}

void TcpSocket::SendData(const std::vector<unsigned char>& data) {
    if (_ended) {
        TarvinoxLog::WriteAtLevel(_log, TarvinoxLog::kDetail, "TCP: dropped a write on an ended connection");
        return;
    }
    if (_pendingOutput + data.size() > kMaxPendingOutput) {
        TarvinoxLog::WriteAtLevelWithArg(_log, TarvinoxLog::kWarning,
                                         "TCP: pending output over the limit, closing the connection",
                                         static_cast<uint32_t>(_pendingOutput + data.size()));
        Close();
        return;
    }
    _writeQueue.push_back(data);
    _pendingOutput += data.size();
    WriteNext();
}

void TcpSocket::WriteNext() {
    if (_writing || !_streamReady || _ended || _writeQueue.empty()) return;
    _writing = true;
    WriteFront();
}

void TcpSocket::WriteFront() {
    std::shared_ptr<TcpSocket> self = shared_from_this();
    boost::asio::async_write(_socket, boost::asio::buffer(_writeQueue.front()),
                             [self](const boost::system::error_code& error, std::size_t bytes) {
                                 self->OnWrite(error, bytes);
                             });
}

void TcpSocket::OnWrite(const boost::system::error_code& error, std::size_t bytes) {
    _writing = false;
    if (!_writeQueue.empty()) {
        _pendingOutput -= _writeQueue.front().size();
        _writeQueue.pop_front();
    }
    if (error.value() != 0) {
        _writeQueue.clear();
        _pendingOutput = 0;
        ReportClosed(error);
        return;
    }
    TarvinoxLog::WriteAtLevel(_log, TarvinoxLog::kDetail, ("TCP: Wrote " + std::to_string(bytes) + " bytes").c_str());
    WriteNext();
}

void TcpSocket::ReportRejected(const boost::system::error_code& error) {
    if (_ended) return;
    _ended = true;
    _sink->SocketRejected(shared_from_this(), error);
}

void TcpSocket::ReportClosed(const boost::system::error_code& error) {
    if (_ended) return;
    _ended = true;
    // The sink forgets the connection now: nothing more may be read from it or wait for it.
    CloseNow();
    _pendingData.clear();
    _sink->SocketClosed(shared_from_this(), error);
}

}  // namespace Tarvinox
