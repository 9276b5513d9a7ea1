/*
 * Keeps the entries for command words, whatever their case, and passes replies on to the handler
 * set for their word.
 */
#include "MessageSignalMap.h"

#include "LowerCase.h"

namespace Tarvinox {

namespace {

// With skipReplyMarker, @Login becomes login; without it the @ stays part of the key. Null gives
// an empty key.
std::string Key(const char* command, bool skipReplyMarker) {
    if (command == nullptr) return std::string();
    if (skipReplyMarker && *command == '@') ++command;
    return LowerCase(command);
}

}  // namespace

void MessageSignalMap::SetMessageSignalFactory(const MessageSignalFactory& entry) {
    // The whole entry is replaced, so a handler set earlier through SetReplyHandler gives way to
    // the one in entry.
    _entries[entry.Command()] = entry;
}

MessageSignalFactory MessageSignalMap::GetMessageSignalFactory(const char* command) const {
    const auto it = _entries.find(Key(command, true));
    // The result is a copy, so changes to it do not reach the map.
    return it == _entries.end() ? MessageSignalFactory() : it->second;
}

void MessageSignalMap::RemoveMessageSignalFactory(const char* command) {
    _entries.erase(Key(command, false));
}

void MessageSignalMap::SetReplyHandler(const char* command, ISignalObserver<MessageSignalData>* handler) {
    const auto it = _entries.find(Key(command, true));
    // A word that is not registered is passed over, so its entry has to be set before the handler.
    if (it != _entries.end()) it->second.SetReplyHandler(handler);
}

std::vector<MessageSignalFactory> MessageSignalMap::GetMessageSignals() const {
    std::vector<MessageSignalFactory> entries;
    entries.reserve(_entries.size());
    for (const auto& entry : _entries) entries.push_back(entry.second);
    return entries;
}

void MessageSignalMap::SignalRaised(MessageSignalData& data) {
    const Message* message = data.Command();
    if (message == nullptr || !message->GetIsReply()) {
        // Commands reach a map only as "Batch", whose embedded lines are not dispatched.
        return;
    }
    ISignalObserver<MessageSignalData>* handler = GetMessageSignalFactory(message->CommandName()).GetReplyHandler();
    if (handler != nullptr) handler->SignalRaised(data);
}

}  // namespace Tarvinox
