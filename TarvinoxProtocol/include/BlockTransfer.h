#pragma once

#include "FixedOrderMessage.h"

/// The command word of block transfer.
#define BLOCK_COMMAND "block"

namespace Tarvinox {

/// "block": one numbered block of a byte stream. The command carries "blockno" (decimal,
/// the first block 1) and "data" (the block's bytes in Base64); the reply repeats
/// "blockno", with "error" when the block was refused. A command without "blockno" ends
/// the stream. Parameters start absent.
class BlockTransfer : public FixedOrderMessage {
public:
    BlockTransfer();

    const char* CommandName() const override { return BLOCK_COMMAND; }
    Message* NewInstance() const override { return new BlockTransfer(); }
};

}  // namespace Tarvinox

/// A new BlockTransfer, for the command-word map.
Tarvinox::Message* CreateBlockTransfer();
