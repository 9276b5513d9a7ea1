#pragma once

#include "FixedOrderMessage.h"

namespace Tarvinox {

/// "freespace": the free bytes ("size", decimal) of the file system that holds "path".
/// Parameters start absent; written as a JSON object of the parameters given.
class FreeSpace : public FixedOrderMessage {
public:
    FreeSpace();

    const char* CommandName() const override { return "freespace"; }
    Message* NewInstance() const override { return new FreeSpace(); }
};

}  // namespace Tarvinox

/// A new FreeSpace, for the command-word map.
Tarvinox::Message* CreateFreeSpace();
