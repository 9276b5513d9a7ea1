/*
 * Sets up a message with the parameters path and error, and a creator whose caller owns the
 * result.
 */
#include "RMDIR.h"

namespace Tarvinox {

namespace {

const char* const* RMDIRParameterNames() {
    static const char* const parameterNames[] = {"path", "error", nullptr};
    return parameterNames;
}

}  // namespace

RMDIR::RMDIR() : FixedOrderMessage(RMDIRParameterNames(), false) {}

}  // namespace Tarvinox

Tarvinox::Message* CreateRMDIR() {
    return new Tarvinox::RMDIR();
}
