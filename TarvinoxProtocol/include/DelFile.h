#pragma once

#include <string>

#include "FixedOrderMessage.h"

namespace Tarvinox {

/// "deletefile": deletes the file "path"; the reply repeats "path", a failure is an Error
/// reply. Parameters start absent.
class DelFile : public FixedOrderMessage {
public:
    DelFile();

    const char* CommandName() const override { return "deletefile"; }
    Message* NewInstance() const override { return new DelFile(); }
    /// "@" for a reply, "deletefile", a blank and a JSON object of "path" and "error" when
    /// set ("error" even when empty). A command passed on for a peer may lack "path".
    std::string ToNetworkFormat(bool isCommand) const override;
    /// Reads "path" and "error" when they are JSON strings. A command needs a non-empty
    /// "path" ("Path is required"); a reply may lack it. False, with `error` set, for
    /// text that holds no JSON object.
    bool FromNetworkFormat(bool isCommand, const std::string& text, std::string& error) override;
};

}  // namespace Tarvinox

/// A new DelFile, for the command-word map.
Tarvinox::Message* CreateDeleteFile();
