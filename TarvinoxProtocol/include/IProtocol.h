#pragma once

#include <boost/asio/ip/udp.hpp>

#include <cstdint>
#include <string>
#include <vector>

#include "IOstrelSignals.h"

namespace Tarvinox {

/// Where received packets enter the protocol, and where complete lines and binary blocks
/// leave the framing.
class IProtocol {
public:
    virtual ~IProtocol() = default;

    /// Consumes the first line of the packet's data and sets packet.result.
    virtual void ReceiveMessage(IOstrelSignals::Packet& packet) = 0;
    /// One complete, accepted line: `text` is the raw line from the command word to the
    /// line end, trailing blanks removed; `sender` is the datagram's sender (default for
    /// TCP).
    virtual void MessageReceived(void* connection, bool reliable, const std::string& text,
                                 const boost::asio::ip::udp::endpoint& sender) = 0;
    virtual void BinaryReceived(void* connection, const std::vector<uint8_t>& bytes) = 0;
    /// A line with the command word `word` that the device's budget had no room for while
    /// it was received was read to its end and dropped: the peer is told so (by the
    /// dispatcher; nothing by default).
    virtual void LineOverBudget(void* /*connection*/, const std::string& /*word*/) {}
};

}  // namespace Tarvinox
