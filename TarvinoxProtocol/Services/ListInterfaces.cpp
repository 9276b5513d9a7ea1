/*
 * Defines a message for the interfaces listing, with the command, an interface name and an
 * interface version as fixed parameters. Its factory allocates a new one.
 */
#include "ListInterfaces.h"

namespace Tarvinox {

const char* const ListInterfaces::kCommand = "command";
const char* const ListInterfaces::kInterfaceName = "InterfaceName";
const char* const ListInterfaces::kInterfaceVersion = "InterfaceVersion";

namespace {

const char* const* ListInterfacesParameterNames() {
    // The table is passed on without a length, so the null has to remain its last element.
    static const char* const parameterNames[] = {ListInterfaces::kCommand, ListInterfaces::kInterfaceName,
                                                 ListInterfaces::kInterfaceVersion, nullptr};
    return parameterNames;
}

}  // namespace

ListInterfaces::ListInterfaces() : FixedOrderMessage(ListInterfacesParameterNames()) {}

}  // namespace Tarvinox

Tarvinox::Message* CreateListInterfaces() {
    return new Tarvinox::ListInterfaces();
}
