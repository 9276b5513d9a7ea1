#pragma once

#include "FixedOrderMessage.h"

namespace Tarvinox {

/// "BinaryBlock": "Marker" "Begin" with a "Size" announces that many raw bytes after the
/// line; "Marker" "End" delivers them.
class BinaryBlock : public FixedOrderMessage {
public:
    static const char* const parameterNames[];

    BinaryBlock();

    const char* CommandName() const override { return "BinaryBlock"; }
    Message* NewInstance() const override { return new BinaryBlock(); }
};

}  // namespace Tarvinox

/// A new BinaryBlock, for the command-word map.
Tarvinox::Message* CreateBinaryBlock();
