/*
 * Defines a message with a device's network settings and an error, plus its creator.
 */
#include "SetIP.h"

namespace Tarvinox {

const char* const SetIP::parameterNames[] = {"mac", "dhcp", "ip", "subnetmask", "gateway", "error", nullptr};

SetIP::SetIP() : FixedOrderMessage(parameterNames) {}

}  // namespace Tarvinox

Tarvinox::Message* CreateSetIP() {
    return new Tarvinox::SetIP();
}
