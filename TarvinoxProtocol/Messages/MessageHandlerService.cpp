/*
 * Turns a received line into a message and raises the signal registered for its word. RaiseSignal
 * parses the line into words, takes a forwarding header off the first one, builds the message
 * through the map's entry and then either passes it to the forwarder or raises the entry's signal.
 * A word that gives no message is tried again as unrecognized, with the word as its parameter.
 * Exceptions from these steps are caught there: a LineRefused becomes args.refusal and others are
 * logged.
 */
#include "MessageHandlerService.h"

#include <boost/exception/diagnostic_information.hpp>
#include <boost/exception/exception.hpp>

#include <exception>
#include <memory>
#include <optional>

#include "HoldsNul.h"
#include "LineRefused.h"
#include "ProtocolAssert.h"
#include "VarArgsMessage.h"

namespace Tarvinox {

MessageHandlerService::MessageHandlerService(MessageSignalMap& map, IReportInterface* sender,
                                             IForwardMessageService* forwarder)
    : _map(map), _sender(sender), _messageForwardService(forwarder) {}

// The header stands at the front of the first word: [a&b][c]X gives the targets a&b and the
// sources c and leaves X. If a part is missing or empty, word stays as it is and null is returned.
// The caller owns the result.
MessageForwardInfo* MessageHandlerService::SeparateMessageForwardHeader(std::string& word) {
    if (word.empty() || word[0] != '[') return nullptr;
    const size_t firstClose = word.find(']');
    if (firstClose == std::string::npos) return nullptr;
    const size_t secondOpen = word.find('[', firstClose + 1);
    if (secondOpen == std::string::npos) return nullptr;
    const size_t secondClose = word.find(']', secondOpen + 1);
    if (secondClose == std::string::npos) return nullptr;
    const std::string targets = word.substr(1, firstClose - 1);
    const std::string sources = word.substr(secondOpen + 1, secondClose - secondOpen - 1);
    if (targets.empty() || sources.empty()) return nullptr;
    word.erase(0, secondClose + 1);
    return new MessageForwardInfo(targets, sources);
}

// The map ignores a leading @ when it looks up the word, so the marker is read here to make the
// message a reply.
Message* MessageHandlerService::ConstructMessage(const char* word, MessageSignalFactory& entry) {
    entry = _map.GetMessageSignalFactory(word);
    if (entry.MessageFactory() == nullptr) return nullptr;
    Message* message = entry.MessageFactory()();
    if (message != nullptr && word != nullptr && word[0] == '@') message->SetIsReply(true);
    return message;
}

// Hands the words after the command word to parameters by position. With the names a and b, the
// words X 1 2 3 set a to 1 and b to 2; the 3 goes to AddAutoParameter for VARARGS_FIXED_ORDER and
// is dropped for other fixed orders.
void MessageHandlerService::PopulateParams(Message* message, const std::vector<std::string>& words) {
    PELSTROM_ASSERT(!words.empty(), "TarvinoxProtocol/Message", "it != messageParts.end()");
    const std::vector<std::string> names = message->AllParameterNames();
    const int type = message->MessageType();
    size_t index = 0;
    std::string pendingName;
    bool expectName = true;
    for (size_t i = 1; i < words.size(); ++i) {
        const std::string& word = words[i];
        if (type == Message::IN_ORDER) {
            if (!message->GetIsReply()) {
                message->SetParameter(word.c_str(), word.c_str());
            } else if (expectName) {
                // Words of an IN_ORDER reply are a name and a value in turn; a last name without a
                // value is dropped.
                pendingName = word;
            } else {
                message->SetParameter(pendingName.c_str(), word.c_str());
            }
            expectName = !expectName;
        } else if (index < names.size()) {
            // A word cut short at a NUL would be another value: its parameter stays unset.
            if (!HoldsNul(word)) message->SetParameter(names[index].c_str(), word.c_str());
            // Counted for a skipped word too, so that the words after it keep their own names.
            ++index;
        } else if (type == Message::VARARGS_FIXED_ORDER) {
            if (auto* varArgs = dynamic_cast<VarArgsMessage*>(message)) varArgs->AddAutoParameter(word.c_str());
        } else {
            return;
        }
    }
}

Message* MessageHandlerService::BuildMessage(const std::vector<std::string>& words, MessageSignalFactory& entry) {
    // A word cut at a NUL would be another word (an alias's): it names none.
    if (words.empty() || HoldsNul(words[0])) return nullptr;
    std::unique_ptr<Message> message(ConstructMessage(words[0].c_str(), entry));
    if (!message) return nullptr;
    if (words.size() == 2) {
        std::string error;
        // A single word after the command may be the message's own network format; if it cannot be
        // read as that, it is taken as a plain parameter.
        if (!message->FromNetworkFormat(!message->GetIsReply(), words[1], error)) PopulateParams(message.get(), words);
    } else if (words.size() > 2) {
        PopulateParams(message.get(), words);
    }
    if (Message* replacement = message->Transform()) {
        // The old message is deleted here, so Transform must return a different object. entry has
        // to follow, as RaiseSignal takes the signal from it.
        message.reset(replacement);
        entry = _map.GetMessageSignalFactory(message->CommandName());
    }
    return message.release();
}

void MessageHandlerService::RaiseSignal(MessageHandlerArgs& args) {
    PELSTROM_ASSERT(args.parser != nullptr, "TarvinoxProtocol/MessageHandlerService", "args.parser != NULL");
    static const std::string noText;
    const std::string& text = args.text != nullptr ? *args.text : noText;
    std::vector<std::string> words;
    // A line is mostly its word and one parameter text: room for both at once.
    words.reserve(2);
    // Declared outside the try so that the command can be deleted below even when a handler
    // throws.
    std::optional<MessageSignalData> data;
    bool failed = false;
    std::string failure;
    try {
        args.parser->ParseLine(text, words, -1);
        if (words.empty() || words[0].empty()) return;
        std::unique_ptr<MessageForwardInfo> header(SeparateMessageForwardHeader(words[0]));
        MessageSignalFactory entry;
        std::unique_ptr<Message> message(BuildMessage(words, entry));
        if (!message) {
            words = {"unrecognized", words[0]};
            message.reset(BuildMessage(words, entry));
        }
        if (!message) {
            TarvinoxLog::WriteAtLevelWithArg(_log, TarvinoxLog::kWarning, "No message class for the word",
                                             TarvinoxLog::PeerText(words[1]));
            return;
        }
        if (header) {
            message->SetMessageForwardInfo(header.release());
            std::string hop;
            // With more than one target the message goes to another hop and no signal is raised
            // here. It is deleted on return, so the forwarder has it just for the call.
            if (message->GetMessageForwardInfo()->TransitionTargetToSource(hop)) {
                if (_messageForwardService != nullptr) {
                    _messageForwardService->ForwardMessage(message.get());
                } else {
                    TarvinoxLog::WriteAtLevelWithArg(_log, TarvinoxLog::kWarning,
                                                     "No forwarder: message for further targets dropped",
                                                     TarvinoxLog::PeerText(hop));
                }
                return;
            }
        }
        Signal<MessageSignalData>* signal = entry.MessageSignal();
        if (signal == nullptr) return;
        data.emplace(args.connection, args.isReliable, text, message.release(), _sender, args.sender);
        signal->Raise(*data);
        args.rawTextSize = data->GetRawTextSize();
        args.rawBinarySize = data->GetRawBinarySize();
    } catch (const LineRefused& e) {
        // Caught ahead of the general handlers, so a refusal goes back to the caller and is not
        // logged.
        args.refusal = e.what();
    } catch (const boost::exception& e) {
        failed = true;
        failure = boost::diagnostic_information(e);
    } catch (const std::exception& e) {
        failed = true;
        failure = e.what();
    } catch (...) {
        failed = true;
        failure = "unknown exception";
    }
    // A handler may have swapped the message through ReplaceCommand, so the one to delete is read
    // from data.
    if (data) delete data->GetCommand();
    if (failed) {
        const std::string word = words.empty() ? std::string() : words[0];
        const std::string line =
            "Exception while handling \"" + TarvinoxLog::PeerText(word) + "\" in: " + TarvinoxLog::PeerText(text);
        TarvinoxLog::WriteAtLevelWithArg(_log, TarvinoxLog::kError, line.c_str(), failure);
    }
}

}  // namespace Tarvinox
