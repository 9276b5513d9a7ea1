#pragma once

// One received line handed to the message handlers as the dispatcher hands it, for the
// tests, fuzz targets and benchmark of the message family.

#include <boost/asio/ip/udp.hpp>

#include <string>

#include "IForwardMessageService.h"
#include "IParser.h"
#include "MessageHandlerArgs.h"
#include "MessageSignalMap.h"

namespace messagestest {

/// Raises `line`, split by `parser`, as received on `connection` (`reliable`: over TCP or
/// TLS; `sender`: the sender of a datagram) through a MessageHandlerService over `map`
/// that forwards through `forwarder`. Returns the arguments as the handlers left them;
/// their text is `line`.
Tarvinox::MessageHandlerArgs RaiseLine(Tarvinox::MessageSignalMap& map, void* connection,
                                       bool reliable, const std::string& line,
                                       Tarvinox::IParser& parser,
                                       const boost::asio::ip::udp::endpoint& sender = {},
                                       Tarvinox::IForwardMessageService* forwarder = nullptr);

}  // namespace messagestest
