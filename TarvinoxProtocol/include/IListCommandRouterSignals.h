#pragma once

#include "MessageSignalData.h"
#include "Signal.h"

namespace Tarvinox {

/// The signal of the list router's one word, "list", raised for commands and replies.
class IListCommandRouterSignals {
public:
    virtual Signal<MessageSignalData>& ListCommandSignal() = 0;

protected:
    ~IListCommandRouterSignals() = default;
};

}  // namespace Tarvinox
