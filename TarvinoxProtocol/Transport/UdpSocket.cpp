/*
 * Sends and receives UDP datagrams through one Boost.Asio socket. BindTo opens the socket and
 * starts a receive loop in which Receive and OnReceive alternate until the socket is closed; each
 * datagram goes to the sink. Sends are asynchronous and report their outcome only to the log.
 * SendMulticastMessage reaches the local network by IPv6 multicast or IPv4 broadcast, using the
 * subnet address that SetSubnet derives once the socket is bound. The handlers hold a plain
 * `this`, so the object must outlive every pending operation.
 */
#include "UdpSocket.h"

#include <boost/asio/error.hpp>
#include <boost/asio/ip/multicast.hpp>
#include <boost/asio/post.hpp>

#include <memory>
#include <sstream>
#include <string>

namespace Tarvinox {

namespace {

std::string EndpointText(const boost::asio::ip::udp::endpoint& endpoint) {
    std::ostringstream text;
    text << endpoint;
    return text.str();
}

}  // namespace

const boost::asio::ip::address& UdpSocket::Ipv6AllNodesGroup() {
    static const boost::asio::ip::address group = boost::asio::ip::make_address("ff02::1");
    return group;
}

// The sink starts as null and OnReceive calls it unchecked, so it must be set before the first
// datagram is handled.
UdpSocket::UdpSocket(boost::asio::io_context& ioService)
    : _sink(nullptr),
      _receiveBuffer(new unsigned char[kReceiveBufferSize]),
      _socket(ioService),
      _subnetBroadcast(boost::asio::ip::address_v4::any()) {
    _log = &g_Log;
}

// Failures here throw, in which case reception is not started.
void UdpSocket::BindTo(const boost::asio::ip::address& address, unsigned short port) {
    const boost::asio::ip::udp::endpoint endpoint(address, port);
    _socket.open(endpoint.protocol());
    // Address reuse affects only a later bind, so it has to be set between open and bind.
    _socket.set_option(boost::asio::socket_base::reuse_address(true));
    // IPv4 refuses sends to a broadcast address without this option; IPv6 has no broadcast.
    if (address.is_v4()) _socket.set_option(boost::asio::socket_base::broadcast(true));
    _socket.bind(endpoint);
    // Only a socket on the unscoped IPv6 wildcard joins the group; interface index 0 leaves the
    // choice of interface to the system.
    if (address.is_v6() && address.is_unspecified() && address.to_v6().scope_id() == 0) {
        _socket.set_option(boost::asio::ip::multicast::join_group(Ipv6AllNodesGroup().to_v6(), 0));
    }
    Receive();
}

void UdpSocket::SetSubnet(const boost::asio::ip::address_v4& mask) {
    const boost::asio::ip::address local = _socket.local_endpoint().address();
    if (local.is_v6()) {
        TarvinoxLog::WriteAtLevel(_log, TarvinoxLog::kWarning, "Ignored subnet setting for IPv6 endpoint.");
        return;
    }
    // Bound to 0.0.0.0 the socket has no subnet of its own, and a result of
    // 255.255.255.255 would only repeat the limited broadcast.
    if (local.is_unspecified()) return;
    const boost::asio::ip::address_v4 broadcast(local.to_v4().to_uint() | ~mask.to_uint());
    if (broadcast == boost::asio::ip::address_v4::broadcast()) return;
    _subnetBroadcast = broadcast;
}

// The buffer and sender endpoint are shared by all receives, so the next one starts only after
// OnReceive has finished with them.
void UdpSocket::Receive() {
    _socket.async_receive_from(boost::asio::buffer(_receiveBuffer.get(), kReceiveBufferSize), _senderEndpoint,
                               [this](const boost::system::error_code& error, std::size_t bytes) {
                                   if (OnReceive(error, bytes)) Receive();
                               });
}

// Returns whether to go on receiving: false only once the socket is cancelled or closed.
bool UdpSocket::OnReceive(const boost::system::error_code& error, std::size_t bytes) {
    if (error == boost::asio::error::operation_aborted || error == boost::asio::error::bad_descriptor) return false;
    if (error) {
        // A datagram error (an ICMP report, say) must not end reception for good.
        TarvinoxLog::WriteAtLevel(
            _log, TarvinoxLog::kWarning,
            ("UdpSocket::OnReceive(): [" + EndpointText(_senderEndpoint) + "]" + error.message() + "\n").c_str());
        return true;
    }
    const std::vector<unsigned char> datagram(_receiveBuffer.get(), _receiveBuffer.get() + bytes);
    _sink->MessageReceived(this, datagram, _senderEndpoint);
    return true;
}

// Port 0 stands for the socket's own local port, so peers using the same port can be addressed
// without naming it.
void UdpSocket::SendDataTo(const std::vector<unsigned char>& data, const boost::asio::ip::address& address,
                           unsigned short port) {
    if (port == 0) {
        boost::system::error_code error;
        port = _socket.local_endpoint(error).port();
        if (error) {
            TarvinoxLog::WriteAtLevelWithArg(_log, TarvinoxLog::kWarning, "UDP write failed: no local port",
                                             error.message());
            return;
        }
    }
    if (address.is_v6() && address.to_v6().is_v4_mapped()) {
        TarvinoxLog::WriteAtLevelWithArg(_log, TarvinoxLog::kWarning, "Ignored response from IPv6 mappped IPv4 address",
                                         address.to_string());
        return;
    }
    // Asio does not copy the bytes it sends; the handler's share of this copy keeps them alive
    // until the write completes, whatever the caller does with `data`.
    std::shared_ptr<std::vector<unsigned char>> copy = std::make_shared<std::vector<unsigned char>>(data);
    const boost::asio::ip::udp::endpoint destination(address, port);
    _socket.async_send_to(boost::asio::buffer(*copy), destination,
                          [this, copy, destination](const boost::system::error_code& error, std::size_t bytes) {
                              if (error) {
                                  TarvinoxLog::WriteAtLevel(_log, TarvinoxLog::kWarning,
                                                            ("UDP write failed: [" + EndpointText(destination) +
                                                             "] " + error.message() + "\n")
                                                                .c_str());
                              } else {
                                  TarvinoxLog::WriteAtLevel(
                                      _log, TarvinoxLog::kDetail,
                                      ("UDP: Wrote " + std::to_string(bytes) + " bytes").c_str());
                              }
                          });
}

void UdpSocket::SendMulticastMessage(const std::vector<unsigned char>& data, unsigned short port) {
    boost::system::error_code error;
    const boost::asio::ip::udp::endpoint local = _socket.local_endpoint(error);
    if (error) {
        TarvinoxLog::WriteAtLevelWithArg(_log, TarvinoxLog::kWarning, "UDP write failed: no local address",
                                         error.message());
        return;
    }
    if (local.address().is_v6()) {
        SendDataTo(data, Ipv6AllNodesGroup(), port);
        return;
    }
    // Over IPv4 the message may go out twice, to the subnet broadcast and then the limited one, so
    // a host can receive it twice.
    if (!_subnetBroadcast.is_unspecified()) SendDataTo(data, _subnetBroadcast, port);
    SendDataTo(data, boost::asio::ip::address_v4::broadcast(), port);
}

// Returns before the socket is closed: the close runs later on the socket's executor. It aborts
// the pending receive, which ends the loop through OnReceive.
void UdpSocket::Close() {
    boost::asio::post(_socket.get_executor(), [this]() {
        boost::system::error_code error;
        _socket.close(error);
        if (error) TarvinoxLog::WriteAtLevelWithArg(_log, TarvinoxLog::kWarning, "UdpSocket::Close()", error.message());
    });
}

}  // namespace Tarvinox
