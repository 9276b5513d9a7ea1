/*
 * Fills the handler arguments from one line and runs them through a MessageHandlerService that
 * lives only for this call.
 */
#include "RaiseLine.h"

#include "MessageHandlerService.h"

namespace messagestest {

Tarvinox::MessageHandlerArgs RaiseLine(Tarvinox::MessageSignalMap& map, void* connection,
                                       bool reliable, const std::string& line,
                                       Tarvinox::IParser& parser,
                                       const boost::asio::ip::udp::endpoint& sender,
                                       Tarvinox::IForwardMessageService* forwarder) {
    Tarvinox::MessageHandlerArgs args;
    args.connection = connection;
    args.isReliable = reliable;
    // Only addresses are stored, so line and parser must outlive any use of them through the
    // returned arguments.
    args.text = &line;
    args.parser = &parser;
    args.sender = sender;
    Tarvinox::MessageHandlerService(map, nullptr, forwarder).RaiseSignal(args);
    return args;
}

}  // namespace messagestest
