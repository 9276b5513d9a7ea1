/*
 * Describes a message with the single parameter "reason" and turns a GOODBYE_REASON into its text;
 * CreateGoodbye hands out a new one that the caller owns.
 */
#include "Goodbye.h"

namespace Tarvinox {

namespace {

const char* const kReason = "reason";

}  // namespace

const char* const Goodbye::parameterNames[] = {kReason, nullptr};

Goodbye::Goodbye() : FixedOrderMessage(parameterNames) {}

const char* Goodbye::ReasonText(IDiscoveryService::GOODBYE_REASON reason) {
    switch (reason) {
        case IDiscoveryService::GOODBYE_KEEPALIVETIMEOUT: return "keepalivetimeout";
        case IDiscoveryService::GOODBYE_REBOOTING: return "rebooting";
        case IDiscoveryService::GOODBYE_BUSY: return "busy";
        case IDiscoveryService::GOODBYE_SHUTDOWN: return "shutdown";
        default: return nullptr;
    }
}

void Goodbye::SetReason(IDiscoveryService::GOODBYE_REASON reason) {
    const char* text = ReasonText(reason);
    // ReasonText gives null for a value outside its four cases; the parameter's own name is then
    // the text, so no null is passed on.
    SetParameter(kReason, text != nullptr ? text : kReason);
}

}  // namespace Tarvinox

Tarvinox::Message* CreateGoodbye() {
    return new Tarvinox::Goodbye();
}
