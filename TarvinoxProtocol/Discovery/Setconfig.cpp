#include "Setconfig.h"

#include "Getconfig.h"

namespace Tarvinox {

namespace {

const char* const kSetconfigReplyNames[] = {"errno", nullptr};

}  // namespace

const char* const Setconfig::parameterNames[] = {
    "classname", "descriptorlocation", "devicestate", "firmwareversion", "guid", "location",
    "name", "node", "protocolversion", "softwareversion", "version", "errno", nullptr};

// A request carries what a getconfig reply does: the table without "errno".
Setconfig::Setconfig()
    : DiscoveryMessage<ParameterContainer>(parameterNames, Getconfig::parameterNames, kSetconfigReplyNames) {}

}  // namespace Tarvinox

Tarvinox::Message* CreateSetconfig() {
    return new Tarvinox::Setconfig();
}
