#pragma once

#include <boost/asio/ip/udp.hpp>

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <vector>

#include "ConnectionHandle.h"
#include "NetworkInfo.h"
#include "Signal.h"
#include "SocketError.h"

namespace Tarvinox {

/// The transport's two event sources: one Packet per received buffer, one
/// ConnectionResult per TCP connection event.
class IOstrelSignals {
public:
    /// The bytes of one receive completion.
    struct Packet {
        ConnectionHandle connection = nullptr;  ///< the TCP socket, or the receiving UDP socket
        bool isReliable = false;                ///< true for TCP and TLS
        std::vector<uint8_t> data;              ///< part of a line or several lines; one datagram for UDP
        std::size_t offset = 0;                 ///< the bytes of data before it were consumed earlier
        int32_t result = 0;                     ///< set by the observers: bytes consumed from offset on
        boost::asio::ip::udp::endpoint sender;  ///< the datagram's sender; default for TCP
    };

    /// One TCP connection event: accepted or made (isConnected true), refused or closed.
    struct ConnectionResult {
        ConnectionHandle connection = nullptr;
        NetworkInfo peerInfo;    ///< the peer's endpoint as this side knows it
        NetworkInfo remoteInfo;  ///< the peer's address and port as the socket has them
        SocketError error;       ///< set for a refused connect, only while the signal runs
        bool isConnected = false;
        bool isClient = false;   ///< this side opened the connection
        time_t eventTime = 0;    ///< time of the event, or of the last activity
        double lastMessageId = 0.0;
    };

    virtual Signal<Packet>& PacketSignal() = 0;
    virtual Signal<ConnectionResult>& ConnectionResultSignal() = 0;

protected:
    ~IOstrelSignals() = default;
};

}  // namespace Tarvinox
