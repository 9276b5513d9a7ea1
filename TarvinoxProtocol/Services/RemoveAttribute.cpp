/*
 * Defines a message whose single parameter is path, with a creator that allocates it.
 */
#include "RemoveAttribute.h"

namespace Tarvinox {

const char* const RemoveAttribute::parameterNames[] = {"path", nullptr};

RemoveAttribute::RemoveAttribute() : FixedOrderMessage(parameterNames) {}

}  // namespace Tarvinox

Tarvinox::Message* CreateRemoveAttribute() {
    return new Tarvinox::RemoveAttribute();
}
