#include "GetFile.h"

namespace Tarvinox {

namespace {

const char* const* ParameterNames() {
    static const char* const parameterNames[] = {"path", "State", "blocksize", "length", "checksum", "error", nullptr};
    return parameterNames;
}

}  // namespace

GetFile::GetFile() : FixedOrderMessage(ParameterNames(), false) {}

}  // namespace Tarvinox

Tarvinox::Message* CreateGetFile() {
    return new Tarvinox::GetFile();
}
