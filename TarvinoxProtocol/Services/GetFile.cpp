/*
 * Defines a message over a fixed table of six parameter names, from path to error, with a factory
 * that allocates it.
 */
#include "GetFile.h"

namespace Tarvinox {

namespace {

const char* const* GetFileParameterNames() {
    static const char* const parameterNames[] = {"path", "State", "blocksize", "length", "checksum", "error", nullptr};
    return parameterNames;
}

}  // namespace

GetFile::GetFile() : FixedOrderMessage(GetFileParameterNames(), false) {}

}  // namespace Tarvinox

Tarvinox::Message* CreateGetFile() {
    return new Tarvinox::GetFile();
}
