#pragma once

#include "FixedOrderMessage.h"

namespace Tarvinox {

/// "ParameterSync": the handshake around the block transfer of a storage path's data.
/// "Direction" ("Receive" or "Send", as the peer sees it), "path", "State" ("Begin" or
/// "End"), and "Length", "Blocksize" and "Checksum" as decimal texts. Written as a JSON
/// object of the parameters given.
class ParameterSync : public FixedOrderMessage {
public:
    ParameterSync();

    const char* CommandName() const override { return "ParameterSync"; }
    Message* NewInstance() const override { return new ParameterSync(); }
};

}  // namespace Tarvinox

/// A new ParameterSync, for the command-word map.
Tarvinox::Message* CreateParameterSync();
