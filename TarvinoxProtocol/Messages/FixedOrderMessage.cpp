#include "FixedOrderMessage.h"

#include <strings.h>

#include <cctype>
#include <cstring>
#include <utility>

#include "HoldsNul.h"
#include "JsonText.h"
#include "PlainJson.h"

namespace Tarvinox {

namespace {

constexpr int kPlaceholderBits = 64;

/// The lower-cased key of `name`. Names are short: the key lives in the string itself,
/// which costs less than reaching a buffer of the thread's.
std::string Key(const char* name) {
    std::string key(name);
    for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return key;
}

/// Sets each member of a parameter object that holds plain strings only, read without a
/// JSON tree; false, having set nothing, for any other text.
bool SetPlainMembers(Message& message, const std::string& text) {
    PlainJson plain;
    if (!plain.Read(text) || plain.Root().kind != PlainJson::Object) return false;
    const PlainJson::Node& root = plain.Root();
    for (const PlainJson::Node* member = plain.ChildrenBegin(root); member != plain.ChildrenEnd(root); ++member) {
        if (member->kind != PlainJson::String) return false;
    }
    // A setter may read another message: nothing here is shared with it.
    std::string name;
    std::string value;
    for (const PlainJson::Node* member = plain.ChildrenBegin(root); member != plain.ChildrenEnd(root); ++member) {
        name.assign(member->name);
        value.assign(member->text);
        message.SetParameter(name.c_str(), value.c_str());
    }
    return true;
}

}  // namespace

FixedOrderMessage::FixedOrderMessage(const char* const* parameterNames)
    : FixedOrderMessage(parameterNames, true) {}

FixedOrderMessage::FixedOrderMessage(const char* const* parameterNames, bool placeholders)
    : Message(parameterNames) {
    if (!placeholders) return;
    int index = 0;
    for (const char* const* name = _parameterNames; name && *name; ++name, ++index) {
        if (index < kPlaceholderBits) {
            _placeholders |= std::uint64_t{1} << index;
        } else {
            SetParameter(*name, *name);
        }
    }
}

int FixedOrderMessage::TableIndex(const char* name) const {
    int index = 0;
    for (const char* const* entry = _parameterNames; entry && *entry; ++entry, ++index) {
        if (strcasecmp(*entry, name) == 0) return index;
    }
    return -1;
}

bool FixedOrderMessage::SetParameter(const char* name, const char* value) {
    if (name == nullptr) return false;
    // A table entry is always a valid name: the table is looked through once, and only
    // a name outside it asks the class.
    const int index = TableIndex(name);
    if (index < 0 && !IsValidParameterName(name)) return false;
    if (index >= 0 && index < kPlaceholderBits) _placeholders &= ~(std::uint64_t{1} << index);
    if (value == nullptr) {
        if (!_parameters.empty()) _parameters.erase(Key(name));
        return true;
    }
    std::string key = Key(name);
    MessageParameter parameter(key, value);
    _parameters[std::move(key)] = std::move(parameter);
    return true;
}

const char* FixedOrderMessage::GetParameter(const char* name) const {
    if (name == nullptr) return nullptr;
    if (!_parameters.empty()) {
        const auto it = _parameters.find(Key(name));
        if (it != _parameters.end()) return it->second.ParameterValue(0);
    }
    if (_placeholders == 0) return nullptr;
    const int index = TableIndex(name);
    if (index < 0 || index >= kPlaceholderBits || (_placeholders & (std::uint64_t{1} << index)) == 0) return nullptr;
    return _parameterNames[index];
}

void FixedOrderMessage::DeleteParameter(const char* name) {
    if (name == nullptr) return;
    const int index = TableIndex(name);
    if (index >= 0 && index < kPlaceholderBits) _placeholders &= ~(std::uint64_t{1} << index);
    _parameters.erase(Key(name));
}

bool FixedOrderMessage::IsPlaceholder(const std::string& name) const {
    const int index = TableIndex(name.c_str());
    if (index < 0) return false;
    const char* value = GetParameter(name.c_str());
    return value != nullptr && std::strcmp(value, _parameterNames[index]) == 0;
}

std::vector<MessageParameter> FixedOrderMessage::GetParameters() const {
    std::vector<MessageParameter> listed;
    for (const char* const* name = _parameterNames; name && *name; ++name) {
        if (const char* value = GetParameter(*name)) listed.emplace_back(*name, value);
    }
    return listed;
}

std::string FixedOrderMessage::ToNetworkFormat(bool isCommand) const {
    return ToJson(isCommand);
}

bool FixedOrderMessage::FromNetworkFormat(bool isCommand, const std::string& text, std::string& error) {
    return FromJson(isCommand, text, error);
}

std::string FixedOrderMessage::ToJson(bool isCommand) const {
    Json::Value object(Json::objectValue);
    for (const MessageParameter& parameter : GetParameters()) {
        const char* value = parameter.ParameterValue(0);
        if (value == nullptr || IsPlaceholder(parameter.ParameterName())) continue;
        object[parameter.ParameterName()] = value;
    }
    std::string line = isCommand ? "" : "@";
    line += CommandName();
    line += ' ';
    JsonText::AppendCompact(object, line);
    return line;
}

bool FixedOrderMessage::FromJson(bool, const std::string& text, std::string& error) {
    if (SetPlainMembers(*this, text)) return true;
    Json::Value root;
    if (!ParseJson(text, root, error)) return false;
    if (!root.isObject()) {
        error = "JSON parameters are not an object.";
        return false;
    }
    SetScalarMembers(root);
    return true;
}

void FixedOrderMessage::SetScalarMembers(const Json::Value& root) {
    for (auto it = root.begin(); it != root.end(); ++it) {
        if (!JsonText::IsScalar(*it)) continue;
        const std::string value = it->asString();
        // Cut short at a NUL, the value would be another one (a path another file): it
        // stays unset.
        if (HoldsNul(value)) continue;
        SetParameter(it.name().c_str(), value.c_str());
    }
}

}  // namespace Tarvinox
