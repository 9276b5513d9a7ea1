#pragma once

#include "MessageSignalData.h"
#include "Signal.h"

namespace Tarvinox {

/// The signals of the event words, raised for commands and replies alike.
class IEventSubscriptionServiceSignals {
public:
    virtual Signal<MessageSignalData>& EventSignal() = 0;
    virtual Signal<MessageSignalData>& SubscribeEventSignal() = 0;
    virtual Signal<MessageSignalData>& UnsubscribeEventSignal() = 0;

protected:
    ~IEventSubscriptionServiceSignals() = default;
};

}  // namespace Tarvinox
