#include "FixedOrderMessage.h"

#include "JsonText.h"
#include "LowerCase.h"

namespace Tarvinox {

FixedOrderMessage::FixedOrderMessage(const char* const* parameterNames)
    : FixedOrderMessage(parameterNames, true) {}

FixedOrderMessage::FixedOrderMessage(const char* const* parameterNames, bool placeholders)
    : Message(parameterNames) {
    if (!placeholders) return;
    for (const char* const* name = _parameterNames; name && *name; ++name) SetParameter(*name, *name);
}

bool FixedOrderMessage::SetParameter(const char* name, const char* value) {
    if (!IsValidParameterName(name)) return false;
    const std::string key = LowerCase(name);
    if (value == nullptr) {
        _parameters.erase(key);
    } else {
        _parameters[key] = MessageParameter(key, value);
    }
    return true;
}

const char* FixedOrderMessage::GetParameter(const char* name) const {
    if (name == nullptr) return nullptr;
    const auto it = _parameters.find(LowerCase(name));
    if (it == _parameters.end()) return nullptr;
    return it->second.ParameterValue(0);
}

void FixedOrderMessage::DeleteParameter(const char* name) {
    if (name != nullptr) _parameters.erase(LowerCase(name));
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
        if (value == nullptr || value == parameter.ParameterName()) continue;  // placeholder: never given
        object[parameter.ParameterName()] = value;
    }
    std::string line = isCommand ? "" : "@";
    line += CommandName();
    line += ' ';
    line += JsonText::Compact(object);
    return line;
}

bool FixedOrderMessage::FromJson(bool, const std::string& text, std::string& error) {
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
        SetParameter(it.name().c_str(), it->asString().c_str());
    }
}

}  // namespace Tarvinox
