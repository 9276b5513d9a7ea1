#include "SubscribePollWorker.h"

#include "JsonText.h"
#include "LinePrefix.h"

namespace Tarvinox {

namespace {

const char* const kName = "name";
const char* const kFormat = "format";
const char* const kError = "error";
const char* const kTargets = "targets";

const char* const kNameRequired = "Name is required";
const char* const kTargetsRequired = "Targets are required";
const char* const kNotAnObject = "JSON parameters are not an object.";

/// The C text of a JSON string member (a parameter ends at its first NUL); false for a
/// member that is not a string.
bool StringMember(const Json::Value& object, const char* name, std::string& text) {
    const Json::Value& member = object[name];
    if (!member.isString()) return false;
    text = member.asString().c_str();
    return true;
}

}  // namespace

SubscribePollWorker::SubscribePollWorker(const char* const* parameterNames)
    : FixedOrderMessage(parameterNames, false) {}

const char* const* SubscribePollWorker::NameFormatError() {
    static const char* const parameterNames[] = {kName, kFormat, kError, nullptr};
    return parameterNames;
}

void SubscribePollWorker::AddTarget(const std::vector<std::string>& targets) {
    _targets.insert(_targets.end(), targets.begin(), targets.end());
}

bool SubscribePollWorker::TargetsRequired(bool) const {
    return false;
}

std::string SubscribePollWorker::WriteWithoutName(bool isCommand) const {
    return LinePrefix(*this, isCommand);
}

std::string SubscribePollWorker::WriteMembers(bool isCommand) const {
    Json::Value root(Json::objectValue);
    for (const char* name : {kName, kFormat, kError}) {
        if (const char* value = GetParameter(name)) root[name] = value;
    }
    if (!_targets.empty() || TargetsRequired(isCommand)) {
        Json::Value& targets = root[kTargets] = Json::Value(Json::arrayValue);
        for (const std::string& target : _targets) targets.append(target);
    }
    return LinePrefix(*this, isCommand) + JsonText::Compact(root);
}

std::string SubscribePollWorker::ToNetworkFormat(bool isCommand) const {
    if (GetParameter(kName) == nullptr) return WriteWithoutName(isCommand);
    return WriteMembers(isCommand);
}

bool SubscribePollWorker::FromNetworkFormat(bool isCommand, const std::string& text, std::string& error) {
    _targets.clear();
    Json::Value root;
    if (!ParseJson(text, root, error)) return false;
    if (!root.isObject()) {
        error = kNotAnObject;
        return false;
    }

    std::string name;
    if (StringMember(root, kName, name)) {
        if (name.empty()) {
            error = kNameRequired;
            return false;
        }
        SetParameter(kName, name.c_str());
        std::string format;
        if (StringMember(root, kFormat, format) && !format.empty()) SetParameter(kFormat, format.c_str());
    } else if (NameRequired(isCommand)) {
        error = kNameRequired;
        return false;
    }

    // A peer's error travels whether or not targets came with it.
    std::string errorText;
    if (StringMember(root, kError, errorText)) SetParameter(kError, errorText.c_str());

    const Json::Value& targets = root[kTargets];
    if (!targets.isArray() || !JsonText::ElementsAreScalar(targets)) {
        if (!TargetsRequired(isCommand)) return true;
        error = kTargetsRequired;
        return false;
    }
    for (const Json::Value& target : targets) _targets.push_back(target.asString());
    return true;
}

}  // namespace Tarvinox
