#include "FirmwareUpdateMode.h"

namespace Tarvinox {

namespace {

const char* const* ParameterNames() {
    static const char* const parameterNames[] = {"error", "arguments", nullptr};
    return parameterNames;
}

}  // namespace

FirmwareUpdateMode::FirmwareUpdateMode() : FixedOrderMessage(ParameterNames(), false) {}

}  // namespace Tarvinox

Tarvinox::Message* CreateFirmwareUpdateMode() {
    return new Tarvinox::FirmwareUpdateMode();
}
