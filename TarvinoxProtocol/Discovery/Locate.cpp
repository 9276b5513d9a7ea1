/*
 * Describes a message with guid, mac and name, in that order for request and reply alike.
 */
#include "Locate.h"

namespace Tarvinox {

const char* const Locate::parameterNames[] = {"guid", "mac", "name", nullptr};

Locate::Locate() : DiscoveryMessage<FixedOrderMessage>(parameterNames, parameterNames, parameterNames) {}

}  // namespace Tarvinox

Tarvinox::Message* CreateLocate() {
    return new Tarvinox::Locate();
}
