/*
 * Defines a message with the parameters path and isdirty, and its allocating factory.
 */
#include "GetPreset.h"

namespace Tarvinox {

const char* const GetPreset::parameterNames[] = {"path", "isdirty", nullptr};

GetPreset::GetPreset() : FixedOrderMessage(parameterNames) {}

}  // namespace Tarvinox

Tarvinox::Message* CreateGetPreset() {
    return new Tarvinox::GetPreset();
}
