#include "SubscribePollWorker.h"

#include "HoldsNul.h"
#include "JsonText.h"
#include "JsonValidate.h"
#include "LineRefused.h"
#include "LinePrefix.h"

namespace Tarvinox {

namespace {

const char* const kPollName = "name";
const char* const kPollFormat = "format";
const char* const kPollError = "error";
const char* const kTargets = "targets";

const char* const kNameRequired = "Name is required";
const char* const kTargetsRequired = "Targets are required";
const char* const kNotAnObject = "JSON parameters are not an object.";

/// Whether the "targets" member of the object in `text` holds more than kMaxTargets
/// elements, counted without building anything. A text this walk cannot follow (not an
/// object, a member name written with escapes, a fault) is left to the parser.
bool TooManyTargetsUnread(const std::string& text) {
    const char* at = text.data();
    const char* const end = at + text.size();
    const auto skipBlanks = [&at, end]() {
        while (at < end && (*at == ' ' || *at == '\t' || *at == '\n' || *at == '\r')) ++at;
    };
    // One value from `at`: its length, 0 when it is malformed or does not end.
    const auto valueLength = [&at, end]() -> size_t {
        JsonValidate::Context value;
        const size_t length = JsonValidate::validateValue(at, static_cast<size_t>(end - at), value);
        return value.complete && value.valid ? length : 0;
    };
    skipBlanks();
    if (at == end || *at != '{') return false;
    ++at;
    for (;;) {
        skipBlanks();
        if (at == end || *at != '"') return false;
        const size_t nameLength = valueLength();
        if (nameLength < 2) return false;
        const bool targets = std::string(at + 1, nameLength - 2) == kTargets;
        at += nameLength;
        skipBlanks();
        if (at == end || *at != ':') return false;
        ++at;
        skipBlanks();
        if (targets && at < end && *at == '[') {
            bool nested = false;
            return JsonText::ArrayElements(at, end, nested) > SubscribePollWorker::kMaxTargets;
        }
        const size_t length = valueLength();
        if (length == 0) return false;
        at += length;
        skipBlanks();
        if (at == end || *at != ',') return false;
        ++at;
    }
}

/// The text of a JSON string member; false for a member that is not a string.
bool StringMember(const Json::Value& object, const char* name, std::string& text) {
    const Json::Value& member = object[name];
    if (!member.isString()) return false;
    text = member.asString();
    return true;
}

/// True when a target names a path with a NUL, which a C text would cut to another path.
bool AnyTargetHoldsNul(const Json::Value& targets) {
    for (const Json::Value& target : targets) {
        if (target.isString() && HoldsNul(target.asString())) return true;
    }
    return false;
}

}  // namespace

const char* const SubscribePollWorker::kTooManyTargets = "Too many targets.";

SubscribePollWorker::SubscribePollWorker(const char* const* parameterNames)
    : FixedOrderMessage(parameterNames, false) {}

const char* const* SubscribePollWorker::NameFormatError() {
    static const char* const parameterNames[] = {kPollName, kPollFormat, kPollError, nullptr};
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
    for (const char* name : {kPollName, kPollFormat, kPollError}) {
        if (const char* value = GetParameter(name)) root[name] = value;
    }
    if (!_targets.empty() || TargetsRequired(isCommand)) {
        Json::Value& targets = root[kTargets] = Json::Value(Json::arrayValue);
        for (const std::string& target : _targets) targets.append(target);
    }
    return LinePrefix(*this, isCommand) + JsonText::Compact(root);
}

std::string SubscribePollWorker::ToNetworkFormat(bool isCommand) const {
    if (GetParameter(kPollName) == nullptr) return WriteWithoutName(isCommand);
    return WriteMembers(isCommand);
}

bool SubscribePollWorker::FromNetworkFormat(bool isCommand, const std::string& text, std::string& error) {
    _targets.clear();
    // A megabyte of targets costs the parser far more than the walk that counts them.
    if (TooManyTargetsUnread(text)) throw LineRefused(kTooManyTargets);
    Json::Value root;
    if (!ParseJson(text, root, error)) return false;
    if (!root.isObject()) {
        error = kNotAnObject;
        return false;
    }

    std::string name;
    if (StringMember(root, kPollName, name)) {
        // A name cut at a NUL would be another poll's.
        if (name.empty() || HoldsNul(name)) {
            error = kNameRequired;
            return false;
        }
        SetParameter(kPollName, name.c_str());
        // A format cut at a NUL would be another format (or none at all): it is not taken.
        std::string format;
        if (StringMember(root, kPollFormat, format) && !format.empty() && !HoldsNul(format)) {
            SetParameter(kPollFormat, format.c_str());
        }
    } else if (NameRequired(isCommand)) {
        error = kNameRequired;
        return false;
    }

    // A peer's error travels whether or not targets came with it.
    std::string errorText;
    if (StringMember(root, kPollError, errorText)) SetParameter(kPollError, errorText.c_str());

    const Json::Value& targets = root[kTargets];
    if (!targets.isArray() || !JsonText::ElementsAreScalar(targets) || AnyTargetHoldsNul(targets)) {
        if (!TargetsRequired(isCommand)) return true;
        error = kTargetsRequired;
        return false;
    }
    if (targets.size() > kMaxTargets) throw LineRefused(kTooManyTargets);
    for (const Json::Value& target : targets) _targets.push_back(target.asString());
    return true;
}

}  // namespace Tarvinox
