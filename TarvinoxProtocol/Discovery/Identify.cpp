/*
 * Describes a message with guid, name and mac, using the same table for request and reply.
 */
#include "Identify.h"

namespace Tarvinox {

const char* const Identify::parameterNames[] = {"guid", "name", "mac", nullptr};

Identify::Identify() : DiscoveryMessage<FixedOrderMessage>(parameterNames, parameterNames, parameterNames) {}

}  // namespace Tarvinox

Tarvinox::Message* CreateIdentify() {
    return new Tarvinox::Identify();
}
