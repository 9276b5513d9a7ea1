/*
 * Describes a message whose request and reply both use "metric" and "proxy", and creates it.
 */
#include "Hello.h"

namespace Tarvinox {

const char* const Hello::parameterNames[] = {"metric", "proxy", nullptr};

Hello::Hello() : DiscoveryMessage<ParameterContainer>(parameterNames, parameterNames, parameterNames) {}

}  // namespace Tarvinox

Tarvinox::Message* CreateHello() {
    return new Tarvinox::Hello();
}
