#pragma once

#include <boost/asio/ip/udp.hpp>

#include <cstdint>
#include <string>

#include "IParser.h"

namespace Tarvinox {

/// What the dispatcher hands MessageHandlerService::RaiseSignal for one line, and what it
/// gets back (the block sizes an observer announced).
struct MessageHandlerArgs {
    void* connection = nullptr;             ///< the connection handle
    bool isReliable = false;                ///< TCP or TLS
    const std::string* text = nullptr;      ///< the received line, handed to the parser
    IParser* parser = nullptr;              ///< splits the line into words
    uint64_t rawTextSize = 0;               ///< written back: announced text block size
    uint64_t rawBinarySize = 0;             ///< written back: announced binary block size
    bool isJSON = false;                    ///< the caller's own mark; not read here
    std::string jsonID;                     ///< the caller's own text; not read here
    boost::asio::ip::udp::endpoint sender;  ///< sender of the datagram; default for TCP
    std::string refusal;                    ///< written back: why the line was refused unhandled (LineRefused)
};

}  // namespace Tarvinox
