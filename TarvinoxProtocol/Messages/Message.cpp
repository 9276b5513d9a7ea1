/*
 * Holds what commands and replies share: the table of parameter names, the reply mark, the forward
 * info and the defaults for comparing and transforming. Compare wants equal command names first
 * and then leaves the answer to CompareStructure, which says no unless a subclass overrides it.
 * Clone goes through the network text, so a copy carries what ToNetworkFormat writes and
 * FromNetworkFormat reads back.
 */
#include "Message.h"

#include <strings.h>

#include <cstring>

#include "JsonText.h"
#include "LineRefused.h"

namespace Tarvinox {

Message::Message(const char* const* parameterNames)
    : _parameterNames(parameterNames), _isReply(false), _forwardInfo(nullptr) {}

Message::~Message() {
    delete _forwardInfo;
}

std::vector<std::string> Message::AllParameterNames() const {
    std::vector<std::string> names;
    for (const char* const* name = _parameterNames; name && *name; ++name) names.emplace_back(*name);
    return names;
}

bool Message::IsValidParameterName(const char* name) const {
    if (name == nullptr) return false;
    for (const char* const* entry = _parameterNames; entry && *entry; ++entry) {
        if (strcasecmp(*entry, name) == 0) return true;
    }
    return false;
}

Message* Message::Transform() {
    return nullptr;
}

bool Message::CompareStructure(const Message&) const {
    return false;
}

std::string Message::StructureKey() const {
    return std::string();
}

void Message::SetMessageForwardInfo(MessageForwardInfo* info) {
    // Setting the same pointer again must not delete it. Otherwise the message takes over info and
    // frees the old one.
    if (info == _forwardInfo) return;
    delete _forwardInfo;
    _forwardInfo = info;
}

bool Message::Compare(const Message& other) const {
    if (strcasecmp(CommandName(), other.CommandName()) != 0) return false;
    return CompareStructure(other);
}

// Returns a new message that the caller must delete, or null if the text could not be read back.
Message* Message::Clone() const {
    Message* copy = NewInstance();
    copy->SetIsReply(_isReply);
    const bool isCommand = !_isReply;
    std::string error;
    bool read = false;
    try {
        read = copy->FromNetworkFormat(isCommand, ToNetworkFormat(isCommand), error);
    } catch (const LineRefused&) {
        // More than a peer may send in one line: the copy is as unreadable as a fault.
    }
    if (!read) {
        delete copy;
        return nullptr;
    }
    return copy;
}

bool Message::ParseJson(const std::string& text, Json::Value& root, std::string& error) {
    if (text.empty()) {
        root = Json::Value(Json::objectValue);
        return true;
    }
    // Text ahead of the first brace or bracket is skipped, so x{} is read from the brace on.
    const size_t start = text.find_first_of("{[");
    if (start == std::string::npos) {
        error = "No json root object or array found.";
        return false;
    }
    return JsonText::Parse(text.data() + start, text.data() + text.size(), root, error);
}

bool HasValue(const Message& message, const char* name) {
    const char* value = message.GetParameter(name);
    // A value equal to its own name counts as none; PopulateParams stores such pairs for IN_ORDER
    // commands.
    return value != nullptr && std::strcmp(value, name) != 0;
}

bool HasValue(const Message* message, const char* name) {
    return message != nullptr && HasValue(*message, name);
}

}  // namespace Tarvinox
