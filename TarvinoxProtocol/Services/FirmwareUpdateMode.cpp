/*
 * Defines a message built with the fixed parameter order error, then arguments, and a plain
 * function that returns a new one from the heap.
 */
#include "FirmwareUpdateMode.h"

namespace Tarvinox {

namespace {

const char* const* FirmwareUpdateModeParameterNames() {
    static const char* const parameterNames[] = {"error", "arguments", nullptr};
    return parameterNames;
}

}  // namespace

FirmwareUpdateMode::FirmwareUpdateMode() : FixedOrderMessage(FirmwareUpdateModeParameterNames(), false) {}

}  // namespace Tarvinox

Tarvinox::Message* CreateFirmwareUpdateMode() {
    return new Tarvinox::FirmwareUpdateMode();
}
