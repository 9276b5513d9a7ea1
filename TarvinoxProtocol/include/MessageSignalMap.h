#pragma once

#include <map>
#include <string>
#include <vector>

#include "ISignalObserver.h"
#include "MessageSignalData.h"
#include "MessageSignalFactory.h"

namespace Tarvinox {

/// The command words one owner (a service, or the dispatcher for all of them) serves,
/// keyed by the lower-cased word. As an observer it hands replies to the reply handler of
/// their word.
class MessageSignalMap : public ISignalObserver<MessageSignalData> {
public:
    /// Stores the entry under its word, replacing an entry already there.
    void SetMessageSignalFactory(const MessageSignalFactory& entry);
    /// A copy of the word's entry; one leading "@" is skipped and case ignored. An
    /// unregistered word gives the empty entry (null factory and signal).
    MessageSignalFactory GetMessageSignalFactory(const char* command) const;
    /// Removes the word (ignoring case; a leading "@" is part of the word here).
    void RemoveMessageSignalFactory(const char* command);
    /// Replaces the reply handler of a registered word ("@" skipped, case ignored); an
    /// unregistered word is ignored.
    void SetReplyHandler(const char* command, ISignalObserver<MessageSignalData>* handler);
    /// Every entry, in word order.
    std::vector<MessageSignalFactory> GetMessageSignals() const;

    /// A reply goes to the reply handler of its word, when there is one. A "Batch"
    /// command is accepted and dispatches nothing; any other command is ignored.
    void SignalRaised(MessageSignalData& data) override;

private:
    std::map<std::string, MessageSignalFactory> _entries;
};

}  // namespace Tarvinox
