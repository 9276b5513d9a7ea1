/*
 * Defines a message with path, value, format and type, in that order, plus its allocating creator.
 */
#include "RecursiveMultiGet.h"

namespace Tarvinox {

const char* const RecursiveMultiGet::parameterNames[] = {"path", "value", "format", "type", nullptr};

RecursiveMultiGet::RecursiveMultiGet() : FixedOrderMessage(parameterNames) {}

}  // namespace Tarvinox

Tarvinox::Message* CreateRecursiveMultiGet() {
    return new Tarvinox::RecursiveMultiGet();
}
