#pragma once

#include <string>

#include "VarArgsMessage.h"

namespace Tarvinox {

/// "list": a request for one of the device's listings, named by "command" ("aliases",
/// "interfaces", "discovered", "publishers" or "presets"). The list router turns it into
/// the message of that listing.
class ListCommand : public VarArgsMessage {
public:
    static const char* const kCommand;  ///< "command"

    ListCommand();

    const char* CommandName() const override { return "list"; }
    Message* NewInstance() const override { return new ListCommand(); }
    /// Takes a JSON object whose "command" is a non-empty string, and keeps the text
    /// it was read from; anything else fails with "Missing list command name.".
    bool FromNetworkFormat(bool isCommand, const std::string& text, std::string& error) override;
    /// The JSON text the message was read from, unchanged and without the word; the
    /// default form when it was not read from JSON.
    std::string ToNetworkFormat(bool isCommand) const override;

    /// The JSON text the message was read from; empty when it was not.
    const std::string& GetJson() const { return _json; }

private:
    std::string _json;
};

}  // namespace Tarvinox

/// A new ListCommand, for the command-word map.
Tarvinox::Message* CreateListCommand();
