/*
 * Defines a message whose single parameter is path, with a creator that allocates it.
 */
#include "RecurseFolder.h"

namespace Tarvinox {

const char* const RecurseFolder::parameterNames[] = {"path", nullptr};

RecurseFolder::RecurseFolder() : FixedOrderMessage(parameterNames) {}

}  // namespace Tarvinox

Tarvinox::Message* CreateRecurseFolder() {
    return new Tarvinox::RecurseFolder();
}
