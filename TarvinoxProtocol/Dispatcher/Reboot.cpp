/*
 * Defines a message with one parameter, mac, and a factory that returns it as a new heap object.
 */
#include "Reboot.h"

namespace Tarvinox {

Reboot::Reboot() : FixedOrderMessage([] {
    static const char* const parameterNames[] = {"mac", nullptr};
    return parameterNames;
}()) {}

}  // namespace Tarvinox

Tarvinox::Message* CreateReboot() {
    return new Tarvinox::Reboot();
}
