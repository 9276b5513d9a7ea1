#pragma once

#include <string>
#include <vector>

#include "IForwardMessageService.h"
#include "IReportInterface.h"
#include "Message.h"
#include "MessageForwardInfo.h"
#include "MessageHandlerArgs.h"
#include "MessageSignalFactory.h"
#include "MessageSignalMap.h"
#include "TarvinoxLoggable.h"

namespace Tarvinox {

/// Turns one received line into a typed message and raises it on the signal of its
/// command word. Made for one line; holds no state of its own.
class MessageHandlerService : public TarvinoxLoggable {
public:
    /// `sender` becomes the default sender of every payload; `forwarder` may be null when
    /// nothing is to be forwarded (messages naming further targets are then dropped).
    MessageHandlerService(MessageSignalMap& map, IReportInterface* sender, IForwardMessageService* forwarder);

    /// Cuts a leading "[targets][sources]" header off `word` and returns it (owned by the
    /// caller); null, with the word unchanged, when there is none or a bracket is empty.
    MessageForwardInfo* SeparateMessageForwardHeader(std::string& word);
    /// A new message of the word's class, marked as a reply when the word begins with "@";
    /// null for an unregistered word. `entry` receives the word's map entry.
    Message* ConstructMessage(const char* word, MessageSignalFactory& entry);
    /// Fills `message` from positional words; words[0] is the command word.
    static void PopulateParams(Message* message, const std::vector<std::string>& words);
    /// Builds and fills the message of words[0]: one parameter word is read as the wire
    /// form, falling back to the positional rule; two or more are positional. Applies
    /// Transform(). Null for an unregistered word.
    Message* BuildMessage(const std::vector<std::string>& words, MessageSignalFactory& entry);
    /// Parses, builds and raises (or forwards) the line of `args`, then deletes the
    /// message. Writes back the block sizes an observer announced. An exception out of
    /// building or an observer is logged; the line is then dropped.
    void RaiseSignal(MessageHandlerArgs& args);

private:
    MessageSignalMap& _map;
    IReportInterface* _sender;
    IForwardMessageService* _messageForwardService;
};

}  // namespace Tarvinox
