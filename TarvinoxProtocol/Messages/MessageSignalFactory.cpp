/*
 * Ties a command word to its signal, factory and reply handler, lower-casing the word so that the
 * lookups of MessageSignalMap match.
 */
#include "MessageSignalFactory.h"

#include "LowerCase.h"

namespace Tarvinox {

// With its null pointers this is the map's answer for an unknown word.
MessageSignalFactory::MessageSignalFactory()
    : _signal(nullptr), _factory(nullptr), _replyHandler(nullptr) {}

MessageSignalFactory::MessageSignalFactory(const std::string& command, Signal<MessageSignalData>* signal,
                                           FactoryFunction factory, ISignalObserver<MessageSignalData>* replyHandler)
    : _command(LowerCase(command)), _signal(signal), _factory(factory), _replyHandler(replyHandler) {}

}  // namespace Tarvinox
