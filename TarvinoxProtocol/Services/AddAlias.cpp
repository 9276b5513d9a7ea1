/*
 * Defines a message whose four parameters have a fixed order, given to the base class as a table
 * of names. The table's nullptr ends the list, so a new name goes before it.
 */
#include "AddAlias.h"

namespace Tarvinox {

const char* const AddAlias::kInterfaceName = "InterfaceName";
const char* const AddAlias::kInterfaceVersion = "InterfaceVersion";
const char* const AddAlias::kAliasName = "AliasName";
const char* const AddAlias::kDefaultArgs = "DefaultArgs";

namespace {

const char* const* AddAliasParameterNames() {
    static const char* const parameterNames[] = {AddAlias::kInterfaceName, AddAlias::kInterfaceVersion,
                                                 AddAlias::kAliasName, AddAlias::kDefaultArgs, nullptr};
    return parameterNames;
}

}  // namespace

AddAlias::AddAlias() : FixedOrderMessage(AddAliasParameterNames()) {}

}  // namespace Tarvinox

Tarvinox::Message* CreateAddAlias() {
    // The caller receives a heap object.
    return new Tarvinox::AddAlias();
}
