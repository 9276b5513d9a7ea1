#include "PutFile.h"

namespace Tarvinox {

namespace {

const char* const* ParameterNames() {
    static const char* const parameterNames[] = {"path",     "State", "length", "blocksize",
                                                 "checksum", "error", "ip",     nullptr};
    return parameterNames;
}

}  // namespace

PutFile::PutFile() : FixedOrderMessage(ParameterNames(), false) {}

}  // namespace Tarvinox

Tarvinox::Message* CreatePutFile() {
    return new Tarvinox::PutFile();
}
