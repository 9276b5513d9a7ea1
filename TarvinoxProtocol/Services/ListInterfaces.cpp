#include "ListInterfaces.h"

namespace Tarvinox {

const char* const ListInterfaces::kCommand = "command";
const char* const ListInterfaces::kInterfaceName = "InterfaceName";
const char* const ListInterfaces::kInterfaceVersion = "InterfaceVersion";

namespace {

const char* const* ParameterNames() {
    static const char* const parameterNames[] = {ListInterfaces::kCommand, ListInterfaces::kInterfaceName,
                                                 ListInterfaces::kInterfaceVersion, nullptr};
    return parameterNames;
}

}  // namespace

ListInterfaces::ListInterfaces() : FixedOrderMessage(ParameterNames()) {}

}  // namespace Tarvinox

Tarvinox::Message* CreateListInterfaces() {
    return new Tarvinox::ListInterfaces();
}
