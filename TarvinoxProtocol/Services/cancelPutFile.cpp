/*
 * A FixedOrderMessage with the one parameter error. The list is a function-local static, so its
 * pointer outlives the constructor call.
 */
#include "cancelPutFile.h"

namespace Tarvinox {

namespace {

const char* const* cancelPutFileParameterNames() {
    static const char* const parameterNames[] = {"error", nullptr};
    return parameterNames;
}

}  // namespace

cancelPutFile::cancelPutFile() : FixedOrderMessage(cancelPutFileParameterNames(), false) {}

}  // namespace Tarvinox

Tarvinox::Message* CreateCancelPutFile() {
    return new Tarvinox::cancelPutFile();
}
