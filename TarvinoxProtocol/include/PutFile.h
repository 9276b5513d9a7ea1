#pragma once

#include "FixedOrderMessage.h"

namespace Tarvinox {

/// "putfile": the sending side's exchange around the block transfer of a file. "State"
/// "Begin" announces "path", "length" (bytes) and "blocksize"; "State" "End" carries the
/// transferred "length" and "checksum", or "error". The final reply names the receiving
/// device's "ip".
/// Parameters start absent; written as a JSON object of the parameters given.
class PutFile : public FixedOrderMessage {
public:
    PutFile();

    const char* CommandName() const override { return "putfile"; }
    Message* NewInstance() const override { return new PutFile(); }
};

}  // namespace Tarvinox

/// A new PutFile, for the command-word map.
Tarvinox::Message* CreatePutFile();
