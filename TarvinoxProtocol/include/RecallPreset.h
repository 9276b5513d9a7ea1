#pragma once

#include "ExecCommand.h"

namespace Tarvinox {

/// "recall": an exec whose command is "recall" (in any case). It arrives on the signal of
/// "recall" and is written under the word "exec".
class RecallPreset : public ExecCommand {
public:
    /// "command" holds "recall".
    RecallPreset();

    const char* CommandName() const override { return "recall"; }
    Message* NewInstance() const override { return new RecallPreset(); }
};

}  // namespace Tarvinox

/// A new RecallPreset, for the command-word map.
Tarvinox::Message* CreateRecallPreset();
