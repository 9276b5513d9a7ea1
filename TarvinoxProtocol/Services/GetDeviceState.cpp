/*
 * Defines a message whose one parameter is devicestate, with a factory that allocates it.
 */
#include "GetDeviceState.h"

namespace Tarvinox {

const char* const GetDeviceState::parameterNames[] = {"devicestate", nullptr};

GetDeviceState::GetDeviceState() : FixedOrderMessage(parameterNames) {}

}  // namespace Tarvinox

Tarvinox::Message* CreateGetDeviceState() {
    return new Tarvinox::GetDeviceState();
}
