/*
 * Defines a message with four parameters in fixed order, listed in a nullptr-terminated table.
 */
#include "AddAttribute.h"

namespace Tarvinox {

const char* const AddAttribute::parameterNames[] = {"type", "path", "value", "format", nullptr};

AddAttribute::AddAttribute() : FixedOrderMessage(parameterNames) {}

}  // namespace Tarvinox

Tarvinox::Message* CreateAddAttribute() {
    return new Tarvinox::AddAttribute();
}
