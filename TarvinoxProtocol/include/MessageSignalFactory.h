#pragma once

#include <string>

#include "ISignalObserver.h"
#include "Message.h"
#include "MessageSignalData.h"
#include "Signal.h"

namespace Tarvinox {

/// One entry of a command-word map: the word, the signal raised for its messages, the
/// factory of its message class and the observer of its replies. Copied freely; owns
/// nothing.
class MessageSignalFactory {
public:
    /// Makes a new message of the word's class (the Create<Class> functions).
    typedef Message* (*FactoryFunction)();

    /// The empty entry: empty word, all pointers null.
    MessageSignalFactory();
    /// Stores the word lower-cased. `replyHandler` may be null.
    MessageSignalFactory(const std::string& command, Signal<MessageSignalData>* signal, FactoryFunction factory,
                         ISignalObserver<MessageSignalData>* replyHandler);

    /// The lower-cased word.
    const std::string& Command() const { return _command; }
    Signal<MessageSignalData>* MessageSignal() const { return _signal; }
    FactoryFunction MessageFactory() const { return _factory; }
    void SetReplyHandler(ISignalObserver<MessageSignalData>* handler) { _replyHandler = handler; }
    ISignalObserver<MessageSignalData>* GetReplyHandler() const { return _replyHandler; }

private:
    std::string _command;
    Signal<MessageSignalData>* _signal;
    FactoryFunction _factory;
    ISignalObserver<MessageSignalData>* _replyHandler;
};

}  // namespace Tarvinox
