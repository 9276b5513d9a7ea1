#pragma once

#include "FixedOrderMessage.h"

namespace Tarvinox {

/// "getfile": the receiving side's exchange around the block transfer of a file. "State"
/// "Begin" asks for "path" with a "blocksize", answered with the granted "blocksize" and
/// the file's "length"; "State" "End" carries "checksum" and "length".
/// Parameters start absent; written as a JSON object of the parameters given.
class GetFile : public FixedOrderMessage {
public:
    GetFile();

    const char* CommandName() const override { return "getfile"; }
    Message* NewInstance() const override { return new GetFile(); }
};

}  // namespace Tarvinox

/// A new GetFile, for the command-word map.
Tarvinox::Message* CreateGetFile();
