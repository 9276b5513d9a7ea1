#include "cancelPutFile.h"

namespace Tarvinox {

namespace {

const char* const* ParameterNames() {
    static const char* const parameterNames[] = {"error", nullptr};
    return parameterNames;
}

}  // namespace

cancelPutFile::cancelPutFile() : FixedOrderMessage(ParameterNames(), false) {}

}  // namespace Tarvinox

Tarvinox::Message* CreateCancelPutFile() {
    return new Tarvinox::cancelPutFile();
}
