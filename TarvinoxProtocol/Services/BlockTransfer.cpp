#include "BlockTransfer.h"

namespace Tarvinox {

namespace {

const char* const* ParameterNames() {
    static const char* const parameterNames[] = {"blockno", "data", "error", nullptr};
    return parameterNames;
}

}  // namespace

BlockTransfer::BlockTransfer() : FixedOrderMessage(ParameterNames(), false) {}

}  // namespace Tarvinox

Tarvinox::Message* CreateBlockTransfer() {
    return new Tarvinox::BlockTransfer();
}
