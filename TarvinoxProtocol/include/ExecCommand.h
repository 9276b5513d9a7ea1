#pragma once

#include <string>

#include "ParameterContainer.h"

namespace Tarvinox {

/// "exec": hands a command, with an optional path and arguments, to the program. The
/// arguments travel as "arguments": a string for one ordered argument, an array for
/// several, an object for named ones. Its three preset kinds ("store", "recall",
/// "clear") travel under the same word and are told apart by their "command".
class ExecCommand : public ParameterContainer {
public:
    static const char* const kPath;     ///< "path"
    static const char* const kCommand;  ///< "command"
    static const char* const kError;    ///< "error": set in replies only, never read

    ExecCommand();

    const char* CommandName() const override { return "exec"; }
    Message* NewInstance() const override { return new ExecCommand(); }
    /// "@" for a reply, "exec", a blank and a JSON object of command, path and error
    /// (those given) and the arguments. A command passed on for a peer may lack "command".
    std::string ToNetworkFormat(bool isCommand) const override;
    /// Reads a JSON object whose "command" is a string; "path" when a string,
    /// "arguments" as ParameterContainer reads them. False for any other text. A preset
    /// kind, received under its own word, keeps its command and reads no "command".
    bool FromNetworkFormat(bool isCommand, const std::string& text, std::string& error) override;
    /// A preset message (StorePreset, RecallPreset, ClearPreset) when "command" names one
    /// in any case, carrying everything this one carries; null otherwise.
    Message* Transform() override;

protected:
    /// A preset kind: "command" holds `command`.
    explicit ExecCommand(const char* command);

private:
    bool _presetWord = false;  ///< a preset kind, whose word names its command
};

}  // namespace Tarvinox

/// A new ExecCommand, for the command-word map.
Tarvinox::Message* CreateExecCommand();
