/*
 * Describes a message whose request names a "service" and whose reply may carry the other six
 * names; parameterNames is the union of both tables and has to grow with either.
 */
#include "Probe.h"

namespace Tarvinox {

namespace {

const char* const kProbeRequestNames[] = {"service", nullptr};
const char* const kReplyNames[] = {"http", "https", "metric", "ntp", "proxy", "ssh", nullptr};

}  // namespace

const char* const Probe::parameterNames[] = {"http", "https", "metric", "ntp", "proxy", "service", "ssh",
                                             nullptr};

Probe::Probe() : DiscoveryMessage<ParameterContainer>(parameterNames, kProbeRequestNames, kReplyNames) {}

}  // namespace Tarvinox

Tarvinox::Message* CreateProbe() {
    return new Tarvinox::Probe();
}
