/*
 * Defines a message whose single parameter is path, with a creator that allocates it.
 */
#include "NavigateFolder.h"

namespace Tarvinox {

const char* const NavigateFolder::parameterNames[] = {"path", nullptr};

NavigateFolder::NavigateFolder() : FixedOrderMessage(parameterNames) {}

}  // namespace Tarvinox

Tarvinox::Message* CreateNavigateFolder() {
    return new Tarvinox::NavigateFolder();
}
