#pragma once

#include <boost/asio/ip/udp.hpp>

#include <vector>

namespace Tarvinox {

class UdpSocket;

/// Receives every datagram of a UdpSocket, on the event loop's thread.
class UdpSocketSink {
public:
    /// `data` holds exactly one datagram (possibly empty); `sender` is where it came from.
    virtual int MessageReceived(UdpSocket* socket, const std::vector<unsigned char>& data,
                                const boost::asio::ip::udp::endpoint& sender) = 0;

protected:
    ~UdpSocketSink() = default;
};

}  // namespace Tarvinox
