#pragma once

#include "ExecCommand.h"

namespace Tarvinox {

/// "clear": an exec whose command is "clear" (in any case). It arrives on the signal of
/// "clear" and is written under the word "exec".
class ClearPreset : public ExecCommand {
public:
    /// "command" holds "clear".
    ClearPreset();

    const char* CommandName() const override { return "clear"; }
    Message* NewInstance() const override { return new ClearPreset(); }
};

}  // namespace Tarvinox

/// A new ClearPreset, for the command-word map.
Tarvinox::Message* CreateClearPreset();
