#pragma once

#include "FixedOrderMessage.h"

namespace Tarvinox {

/// "cancelputfile": asks the program to cancel the file it is putting; the reply carries
/// "error" when it could not.
/// Parameters start absent; written as a JSON object of the parameters given.
class cancelPutFile : public FixedOrderMessage {
public:
    cancelPutFile();

    const char* CommandName() const override { return "cancelputfile"; }
    Message* NewInstance() const override { return new cancelPutFile(); }
};

}  // namespace Tarvinox

/// A new cancelPutFile, for the command-word map.
Tarvinox::Message* CreateCancelPutFile();
