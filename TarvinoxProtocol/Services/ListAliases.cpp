/*
 * Defines a message for the aliases listing, with five fixed parameters and an allocating factory.
 * The names are public constants, and the table is built from them, so both stay in step.
 */
#include "ListAliases.h"

namespace Tarvinox {

const char* const ListAliases::kCommand = "command";
const char* const ListAliases::kName = "name";
const char* const ListAliases::kInterfaceName = "InterfaceName";
const char* const ListAliases::kInterfaceVersion = "InterfaceVersion";
const char* const ListAliases::kDefaultArgs = "DefaultArgs";

namespace {

const char* const* ListAliasesParameterNames() {
    // No count goes to the base class with this table, so the null must stay last.
    static const char* const parameterNames[] = {ListAliases::kCommand,       ListAliases::kName,
                                                 ListAliases::kInterfaceName, ListAliases::kInterfaceVersion,
                                                 ListAliases::kDefaultArgs,   nullptr};
    return parameterNames;
}

}  // namespace

ListAliases::ListAliases() : FixedOrderMessage(ListAliasesParameterNames()) {}

}  // namespace Tarvinox

Tarvinox::Message* CreateListAliases() {
    return new Tarvinox::ListAliases();
}
