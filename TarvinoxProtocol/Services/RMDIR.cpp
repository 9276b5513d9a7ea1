#include "RMDIR.h"

namespace Tarvinox {

namespace {

const char* const* ParameterNames() {
    static const char* const parameterNames[] = {"path", "error", nullptr};
    return parameterNames;
}

}  // namespace

RMDIR::RMDIR() : FixedOrderMessage(ParameterNames(), false) {}

}  // namespace Tarvinox

Tarvinox::Message* CreateRMDIR() {
    return new Tarvinox::RMDIR();
}
