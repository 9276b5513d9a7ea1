/*
 * Describes a message with the single parameter "service" for request and reply alike;
 * CreateSendDisco makes one the caller owns.
 */
#include "SendDiscoMsg.h"

namespace Tarvinox {

const char* const SendDiscoMsg::parameterNames[] = {"service", nullptr};

SendDiscoMsg::SendDiscoMsg() : DiscoveryMessage<ParameterContainer>(parameterNames, parameterNames, parameterNames) {}

}  // namespace Tarvinox

Tarvinox::Message* CreateSendDisco() {
    return new Tarvinox::SendDiscoMsg();
}
