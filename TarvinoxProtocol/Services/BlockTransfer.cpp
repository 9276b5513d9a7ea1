/*
 * Defines the block message, with the parameters blockno, data and error in that fixed order, and
 * the factory that creates it.
 */
#include "BlockTransfer.h"

namespace Tarvinox {

namespace {

const char* const* BlockTransferParameterNames() {
    static const char* const parameterNames[] = {"blockno", "data", "error", nullptr};
    return parameterNames;
}

}  // namespace

BlockTransfer::BlockTransfer() : FixedOrderMessage(BlockTransferParameterNames(), false) {}

}  // namespace Tarvinox

Tarvinox::Message* CreateBlockTransfer() {
    return new Tarvinox::BlockTransfer();
}
