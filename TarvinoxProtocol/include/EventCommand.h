#pragma once

#include "ParameterContainer.h"

namespace Tarvinox {

/// "event": an occurrence named by its "path", with an optional "value" and arguments,
/// either named or positional, written as "arguments" (not read back). The service never
/// sends a command without a path; a received one without a non-empty string "path" is
/// refused by the reader. Parameters start absent.
class EventCommand : public ParameterContainer {
public:
    static const char* const parameterNames[];

    EventCommand();

    const char* CommandName() const override { return "event"; }
    Message* NewInstance() const override { return new EventCommand(); }
    /// "path" and "value" when held; a command also its arguments. A command received
    /// without parameters holds no path and is written without one: it may be relayed.
    std::string ToNetworkFormat(bool isCommand) const override;
    /// False, with the reason, for text that is not a JSON object and for a command
    /// without a path ("Name is required").
    bool FromNetworkFormat(bool isCommand, const std::string& text, std::string& error) override;
};

}  // namespace Tarvinox

/// A new EventCommand, for the command-word map.
Tarvinox::Message* CreateEventCommand();
