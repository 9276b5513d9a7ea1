/*
 * Sets up a message with the parameters path and error, and a creator whose caller owns the
 * result.
 */
#include "MKDIR.h"

namespace Tarvinox {

namespace {

const char* const* MKDIRParameterNames() {
    static const char* const parameterNames[] = {"path", "error", nullptr};
    return parameterNames;
}

}  // namespace

MKDIR::MKDIR() : FixedOrderMessage(MKDIRParameterNames(), false) {}

}  // namespace Tarvinox

Tarvinox::Message* CreateMKDIR() {
    return new Tarvinox::MKDIR();
}
