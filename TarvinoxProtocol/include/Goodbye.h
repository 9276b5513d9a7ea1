#pragma once

#include "FixedOrderMessage.h"
#include "IDiscoveryService.h"

namespace Tarvinox {

/// "goodbye": sent on a connection before it is dropped, with the one parameter "reason"
/// when there is one: goodbye {"reason":"shutdown"}, goodbye {}.
class Goodbye : public FixedOrderMessage {
public:
    static const char* const parameterNames[];

    Goodbye();

    /// The "reason" text of `reason`; null for GOODBYE_NO_REASON and values outside the enumeration.
    static const char* ReasonText(IDiscoveryService::GOODBYE_REASON reason);
    /// Sets "reason" to ReasonText(reason), or back to unset when that is null.
    void SetReason(IDiscoveryService::GOODBYE_REASON reason);

    const char* CommandName() const override { return "goodbye"; }
    Message* NewInstance() const override { return new Goodbye(); }
};

}  // namespace Tarvinox

/// A new Goodbye without a reason, for the command-word map.
Tarvinox::Message* CreateGoodbye();
