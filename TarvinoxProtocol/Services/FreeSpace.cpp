#include "FreeSpace.h"

namespace Tarvinox {

namespace {

const char* const* ParameterNames() {
    static const char* const parameterNames[] = {"path", "size", "error", nullptr};
    return parameterNames;
}

}  // namespace

FreeSpace::FreeSpace() : FixedOrderMessage(ParameterNames(), false) {}

}  // namespace Tarvinox

Tarvinox::Message* CreateFreeSpace() {
    return new Tarvinox::FreeSpace();
}
