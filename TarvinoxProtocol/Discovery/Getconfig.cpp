/*
 * Describes a message whose request carries no parameters and whose reply may carry the whole
 * table of eleven; CreateGetconfig hands out a new one that the caller owns.
 */
#include "Getconfig.h"

namespace Tarvinox {

namespace {

const char* const kRequestNames[] = {nullptr};

}  // namespace

const char* const Getconfig::parameterNames[] = {
    "classname", "descriptorlocation", "devicestate", "firmwareversion", "guid", "location",
    "name", "node", "protocolversion", "softwareversion", "version", nullptr};

Getconfig::Getconfig() : DiscoveryMessage<ParameterContainer>(parameterNames, kRequestNames, parameterNames) {}

}  // namespace Tarvinox

Tarvinox::Message* CreateGetconfig() {
    return new Tarvinox::Getconfig();
}
