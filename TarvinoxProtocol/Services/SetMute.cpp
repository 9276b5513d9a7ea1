/*
 * Defines a message with the single parameter muteparam, plus its creator.
 */
#include "SetMute.h"

namespace Tarvinox {

const char* const SetMute::parameterNames[] = {"muteparam", nullptr};

SetMute::SetMute() : FixedOrderMessage(parameterNames) {}

}  // namespace Tarvinox

Tarvinox::Message* CreateSetMute() {
    return new Tarvinox::SetMute();
}
