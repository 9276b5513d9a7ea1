/*
 * Defines a message with the single parameter locatestate, plus its allocating creator.
 */
#include "SetLocate.h"

namespace Tarvinox {

const char* const SetLocate::parameterNames[] = {"locatestate", nullptr};

SetLocate::SetLocate() : FixedOrderMessage(parameterNames) {}

}  // namespace Tarvinox

Tarvinox::Message* CreateSetLocate() {
    return new Tarvinox::SetLocate();
}
