#pragma once

#include "ExecCommand.h"

namespace Tarvinox {

/// "store": an exec whose command is "store" (in any case). It arrives on the signal of
/// "store" and is written under the word "exec".
class StorePreset : public ExecCommand {
public:
    /// "command" holds "store".
    StorePreset();

    const char* CommandName() const override { return "store"; }
    Message* NewInstance() const override { return new StorePreset(); }
};

}  // namespace Tarvinox

/// A new StorePreset, for the command-word map.
Tarvinox::Message* CreateStorePreset();
