/*
 * Defines a message with the parameters command, path and isdirty.
 */
#include "ListPresets.h"

namespace Tarvinox {

const char* const ListPresets::parameterNames[] = {"command", "path", "isdirty", nullptr};

ListPresets::ListPresets() : FixedOrderMessage(parameterNames) {}

}  // namespace Tarvinox
