/*
 * Defines a message with the three fixed parameters path, size and error, and a factory that
 * allocates a new one.
 */
#include "FreeSpace.h"

namespace Tarvinox {

namespace {

const char* const* FreeSpaceParameterNames() {
    static const char* const parameterNames[] = {"path", "size", "error", nullptr};
    return parameterNames;
}

}  // namespace

FreeSpace::FreeSpace() : FixedOrderMessage(FreeSpaceParameterNames(), false) {}

}  // namespace Tarvinox

Tarvinox::Message* CreateFreeSpace() {
    return new Tarvinox::FreeSpace();
}
