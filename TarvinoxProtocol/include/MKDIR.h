#pragma once

#include "FixedOrderMessage.h"

namespace Tarvinox {

/// "mkdir": makes the folder "path"; the reply carries nothing, a failure an Error reply.
/// Parameters start absent; written as a JSON object of the parameters given.
class MKDIR : public FixedOrderMessage {
public:
    MKDIR();

    const char* CommandName() const override { return "mkdir"; }
    Message* NewInstance() const override { return new MKDIR(); }
};

}  // namespace Tarvinox

/// A new MKDIR, for the command-word map.
Tarvinox::Message* CreateMKDIR();
