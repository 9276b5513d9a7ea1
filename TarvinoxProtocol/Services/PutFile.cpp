/*
 * Defines a file message with seven parameters, from path to ip; note that State is capitalised
 * while the other names are lower case.
 */
#include "PutFile.h"

namespace Tarvinox {

namespace {

const char* const* PutFileParameterNames() {
    static const char* const parameterNames[] = {"path",     "State", "length", "blocksize",
                                                 "checksum", "error", "ip",     nullptr};
    return parameterNames;
}

}  // namespace

PutFile::PutFile() : FixedOrderMessage(PutFileParameterNames(), false) {}

}  // namespace Tarvinox

Tarvinox::Message* CreatePutFile() {
    return new Tarvinox::PutFile();
}
