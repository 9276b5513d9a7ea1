#pragma once

#include <string>

namespace Tarvinox {

class IJSONMessageInfo;

/// Turns a reply line into a JSON-RPC 2.0 object for a peer that sent its command as
/// JSON-RPC.
class TarvinoxToJSONConverter {
public:
    /// {"id":..,"jsonrpc":"2.0","method":first word,"params":[other words]}, compact, no
    /// line feed. "params" is null without further words; "id" is the id `info` holds as
    /// a string, or null when `info` is null or holds none.
    static std::string ParseAndConvert(const std::string& replyText, const IJSONMessageInfo* info);
};

}  // namespace Tarvinox
