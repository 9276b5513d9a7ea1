#pragma once

#include "MessageSignalData.h"
#include "Signal.h"

namespace Tarvinox {

/// The signal of the dispatcher's own command word "Batch".
class IBatchSignals {
public:
    /// Raised for every received "Batch" message; its embedded lines are not dispatched.
    virtual Signal<MessageSignalData>& BatchSignal() = 0;

protected:
    ~IBatchSignals() = default;
};

}  // namespace Tarvinox
