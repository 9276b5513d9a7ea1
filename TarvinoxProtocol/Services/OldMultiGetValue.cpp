/*
 * Defines a message with path, value, format and type, in that order, plus its allocating creator.
 */
#include "OldMultiGetValue.h"

namespace Tarvinox {

const char* const OldMultiGetValue::parameterNames[] = {"path", "value", "format", "type", nullptr};

OldMultiGetValue::OldMultiGetValue() : FixedOrderMessage(parameterNames) {}

}  // namespace Tarvinox

Tarvinox::Message* CreateMultiGetValue() {
    return new Tarvinox::OldMultiGetValue();
}
