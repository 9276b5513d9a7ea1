#pragma once

#include "MessageSignalData.h"
#include "Signal.h"

namespace Tarvinox {

/// The signals of the dispatcher's own command words "unrecognized", "Error" and "reboot".
class IBasicSignals {
public:
    /// Raised for every line whose command word nobody registered.
    virtual Signal<MessageSignalData>& UnrecognizedSignal() = 0;
    /// Raised for every received "Error" message.
    virtual Signal<MessageSignalData>& ErrorReplySignal() = 0;
    /// Raised for every received "reboot" message.
    virtual Signal<MessageSignalData>& RebootSignal() = 0;

protected:
    ~IBasicSignals() = default;
};

}  // namespace Tarvinox
