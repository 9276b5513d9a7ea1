/*
 * Defines a message carrying Marker and Size, in that order, from a nullptr-terminated table.
 */
#include "BinaryBlock.h"

namespace Tarvinox {

const char* const BinaryBlock::parameterNames[] = {"Marker", "Size", nullptr};

BinaryBlock::BinaryBlock() : FixedOrderMessage(parameterNames) {}

}  // namespace Tarvinox

Tarvinox::Message* CreateBinaryBlock() {
    return new Tarvinox::BinaryBlock();
}
