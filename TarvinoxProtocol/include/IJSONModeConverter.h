#pragma once

#include <string>

#include "IJSONMessageInfo.h"

namespace Tarvinox {

/// Tells whether a connection is converting a JSON-RPC text block, and writes a reply line
/// as a JSON-RPC object for it.
class IJSONModeConverter {
public:
    /// True, with `info` set to the block being converted, while the connection's lines
    /// come from a JSON-RPC text block; otherwise false with `info` null.
    virtual bool GetMode(void* connection, const IJSONMessageInfo*& info) = 0;
    /// The reply line as a compact JSON-RPC object carrying the id `info` holds.
    virtual std::string ConvertToJSON(const std::string& text, const IJSONMessageInfo* info) = 0;

protected:
    ~IJSONModeConverter() = default;
};

}  // namespace Tarvinox
