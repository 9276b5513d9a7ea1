#pragma once

#include "FixedOrderMessage.h"

namespace Tarvinox {

/// "rmdir": removes the folder "path"; the reply carries nothing, a failure an Error reply.
/// Parameters start absent; written as a JSON object of the parameters given.
class RMDIR : public FixedOrderMessage {
public:
    RMDIR();

    const char* CommandName() const override { return "rmdir"; }
    Message* NewInstance() const override { return new RMDIR(); }
};

}  // namespace Tarvinox

/// A new RMDIR, for the command-word map.
Tarvinox::Message* CreateRMDIR();
