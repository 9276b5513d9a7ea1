/*
 * Adds automatically named parameters (p0, p1 and so on) to a message with fixed names.
 * AddAutoParameter hands out the next number, and AllParameterNames lists these names after the
 * fixed ones. FromJson splits the members of an object into both kinds and numbers the automatic
 * ones anew.
 */
#include "VarArgsMessage.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <utility>

#include "JsonText.h"
#include "LowerCase.h"

namespace Tarvinox {

namespace {

/// The decimal number of an automatic name ("p12", "P007"), leading zeros removed; empty
/// for any other name.
std::string AutoNumber(const std::string& name) {
    if (name.size() < 2 || (name[0] != 'p' && name[0] != 'P')) return std::string();
    for (size_t i = 1; i < name.size(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>(name[i]))) return std::string();
    }
    // The search starts after the letter: "P007" gives "7", while "p000" has no other digit and
    // gives "0".
    const size_t first = name.find_first_not_of('0', 1);
    return first == std::string::npos ? std::string("0") : name.substr(first);
}

}  // namespace

VarArgsMessage::VarArgsMessage(const char* const* parameterNames)
    : FixedOrderMessage(parameterNames, false), _autoCount(0) {}

void VarArgsMessage::AddAutoParameter(const char* value) {
    const std::string name = "p" + std::to_string(_autoCount++);
    // The entry is made before its value is set, because IsValidParameterName accepts an automatic
    // name only once _parameters holds it.
    _parameters[name] = MessageParameter(name, std::vector<std::string>());
    SetParameter(name.c_str(), value);
}

std::vector<std::string> VarArgsMessage::AllParameterNames() const {
    std::vector<std::string> names = FixedOrderMessage::AllParameterNames();
    for (uint64_t i = 0; i < _autoCount; ++i) names.push_back("p" + std::to_string(i));
    return names;
}

bool VarArgsMessage::IsValidParameterName(const char* name) const {
    if (FixedOrderMessage::IsValidParameterName(name)) return true;
    return name != nullptr && _parameters.count(LowerCase(name)) != 0;
}

std::vector<MessageParameter> VarArgsMessage::GetParameters() const {
    std::vector<MessageParameter> listed;
    for (const std::string& name : AllParameterNames()) {
        // A name without a value is left out of the list.
        if (const char* value = GetParameter(name.c_str())) listed.emplace_back(name, std::string(value));
    }
    return listed;
}

bool VarArgsMessage::FromJson(bool, const std::string& text, std::string& error) {
    Json::Value root;
    if (!ParseJson(text, root, error)) return false;
    if (!root.isObject()) {
        error = "JSON parameters are not an object.";
        return false;
    }
    // (number without leading zeros, value), kept in member order for equal numbers.
    std::vector<std::pair<std::string, std::string>> automatic;
    for (auto it = root.begin(); it != root.end(); ++it) {
        // A member that is an array or object is passed over without an error.
        if (!JsonText::IsScalar(*it)) continue;
        const std::string name = it.name();
        const std::string number = AutoNumber(name);
        // The base class is asked by name: the override would also accept automatic names added
        // earlier. A fixed parameter that looks like "p1" keeps its own name.
        if (!number.empty() && !FixedOrderMessage::IsValidParameterName(name.c_str())) {
            automatic.emplace_back(number, it->asString());
        } else {
            SetParameter(name.c_str(), it->asString().c_str());
        }
    }
    // Without leading zeros the shorter number is the smaller one, so "9" sorts before "10" and no
    // length of digits can overflow.
    std::stable_sort(automatic.begin(), automatic.end(), [](const auto& a, const auto& b) {
        if (a.first.size() != b.first.size()) return a.first.size() < b.first.size();
        return a.first < b.first;
    });
    // Only the order of the numbers survives: in a message without automatic parameters, members
    // p3 and p10 become p0 and p1.
    for (const auto& entry : automatic) AddAutoParameter(entry.second.c_str());
    return true;
}

}  // namespace Tarvinox
