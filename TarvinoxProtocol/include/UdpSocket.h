#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/ip/address_v4.hpp>
#include <boost/asio/ip/udp.hpp>

#include <cstddef>
#include <memory>
#include <vector>

#include "TarvinoxLoggable.h"
#include "UdpSocketSink.h"

namespace Tarvinox {

/// The transport's datagram end point: binds, keeps one receive outstanding and hands
/// each datagram with its sender to the sink; sends unicast, IPv4 subnet and limited
/// broadcast, or IPv6 all-nodes multicast. Runs on the event loop's thread; Close only
/// posts. Nothing that happens after BindTo throws.
class UdpSocket : public TarvinoxLoggable {
public:
    /// Size of the receive buffer, allocated once: the largest datagram.
    static constexpr std::size_t kReceiveBufferSize = 65535;

    /// The IPv6 link-local all-nodes group, "ff02::1".
    static const boost::asio::ip::address& Ipv6AllNodesGroup();

    explicit UdpSocket(boost::asio::io_context& ioService);
    UdpSocket(const UdpSocket&) = delete;
    UdpSocket& operator=(const UdpSocket&) = delete;

    /// The one receiver of datagrams; set before BindTo.
    void Subscribe(UdpSocketSink* sink) { _sink = sink; }
    /// Opens, sets SO_REUSEADDR (and SO_BROADCAST for IPv4), binds, joins ff02::1 when
    /// bound to "::", and starts receiving. Throws system_error "open", "set_option" or
    /// "bind"; the socket then stays as far as it got.
    void BindTo(const boost::asio::ip::address& address, unsigned short port);
    /// Derives the subnet broadcast address from the bound address and `mask`. Nothing is
    /// stored for an IPv6 socket (warning), a socket bound to 0.0.0.0 or a result equal to
    /// the limited broadcast. Throws system_error "local_endpoint" on a socket not open.
    void SetSubnet(const boost::asio::ip::address_v4& mask);
    /// Sends a copy of `data` to (address, port); port 0 means this socket's own port. An
    /// IPv4-mapped IPv6 destination is refused with a warning. Failures are logged.
    void SendDataTo(const std::vector<unsigned char>& data, const boost::asio::ip::address& address,
                    unsigned short port);
    /// IPv6: to ff02::1. IPv4: to the subnet broadcast address when one is set, then to
    /// 255.255.255.255.
    void SendMulticastMessage(const std::vector<unsigned char>& data, unsigned short port);
    /// Posts the closing of the socket and returns; a closed socket stays closed.
    void Close();

    /// True once BindTo opened the socket and until it is closed.
    bool IsOpen() const { return _socket.is_open(); }
    /// The subnet broadcast address; 0.0.0.0 while none is set.
    const boost::asio::ip::address& SubnetBroadcast() const { return _subnetBroadcast; }

private:
    void Receive();
    /// Returns false when receiving ends (cancelled or closed socket).
    bool OnReceive(const boost::system::error_code& error, std::size_t bytes);

    UdpSocketSink* _sink;                             ///< not owned
    /// kReceiveBufferSize bytes, not zeroed when made: a socket that hears nothing (the
    /// second one of a listener with its own address, say) never makes them resident.
    std::unique_ptr<unsigned char[]> _receiveBuffer;
    boost::asio::ip::udp::socket _socket;
    boost::asio::ip::address _subnetBroadcast;        ///< 0.0.0.0 until SetSubnet stores one
    boost::asio::ip::udp::endpoint _senderEndpoint;   ///< filled by each receive
};

}  // namespace Tarvinox
