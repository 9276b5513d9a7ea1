#pragma once

#include "MessageSignalData.h"
#include "Signal.h"

namespace Tarvinox {

/// The signals of the subscription words, raised for commands and replies alike.
class ISubscriptionServiceSignals {
public:
    virtual Signal<MessageSignalData>& SubscribeSignal() = 0;
    virtual Signal<MessageSignalData>& UnsubscribeSignal() = 0;
    virtual Signal<MessageSignalData>& SubscribePollSignal() = 0;
    virtual Signal<MessageSignalData>& UnsubscribePollSignal() = 0;
    virtual Signal<MessageSignalData>& PollSubscriptionSignal() = 0;
    /// "list" with command "publishers", as the list router hands it over.
    virtual Signal<MessageSignalData>& ListPublishersSignal() = 0;
    virtual Signal<MessageSignalData>& PublishSignal() = 0;
    /// Never raised: no word is acknowledged on it.
    virtual Signal<MessageSignalData>& AckSignal() = 0;
    virtual Signal<MessageSignalData>& ParameterSyncSignal() = 0;
    /// The block send service's signal of the word "block".
    virtual Signal<MessageSignalData>& BlockTransferSignal() = 0;
    /// Never raised: "Meters" is not served.
    virtual Signal<MessageSignalData>& GetMetersSignal() = 0;
    /// Never raised: "sync" is only sent.
    virtual Signal<MessageSignalData>& JSONSyncSignal() = 0;
    virtual Signal<MessageSignalData>& LogRowSignal() = 0;
    virtual Signal<MessageSignalData>& SubLogSignal() = 0;
    virtual Signal<MessageSignalData>& UnsubLogSignal() = 0;

protected:
    ~ISubscriptionServiceSignals() = default;
};

}  // namespace Tarvinox
