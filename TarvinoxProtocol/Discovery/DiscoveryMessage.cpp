/*
 * Writes and reads the JSON form of messages whose requests and replies carry different
 * parameters. Carried picks the name list for the direction, and only names on it are written or
 * taken over, so other members are ignored.
 */
#include "DiscoveryMessage.h"

#include "JsonText.h"
#include "WireLine.h"

namespace Tarvinox {

// The lists are walked up to a nullptr, so each must end with one.
template <class Base>
DiscoveryMessage<Base>::DiscoveryMessage(const char* const* parameterNames, const char* const* requestNames,
                                         const char* const* replyNames)
    : Base(parameterNames), _requestNames(requestNames), _replyNames(replyNames) {}

template <class Base>
std::string DiscoveryMessage<Base>::ToNetworkFormat(bool isCommand) const {
    Json::Value root(Json::objectValue);
    for (const char* const* name = Carried(isCommand); *name != nullptr; ++name) {
        if (HasValue(*this, *name)) root[*name] = this->GetParameter(*name);
    }
    return WireLine(isCommand, this->CommandName(), root);
}

template <class Base>
bool DiscoveryMessage<Base>::FromNetworkFormat(bool isCommand, const std::string& text, std::string& error) {
    Json::Value parsed;
    if (!Message::ParseJson(text, parsed, error)) return false;
    const Json::Value& root = parsed;
    if (!root.isObject()) {
        error = "JSON parameters are not an object.";
        return false;
    }
    for (const char* const* name = Carried(isCommand); *name != nullptr; ++name) {
        const Json::Value& member = root[*name];
        // A missing member reads as null and is skipped, as is a number; neither fails the
        // message.
        if (!member.isString()) continue;
        // Parameters are C texts: a value that ends at its first byte is empty too.
        const std::string value = member.asString();
        if (!value.empty() && value[0] != '\0') this->SetParameter(*name, value.c_str());
    }
    return true;
}

// The template bodies are in this source file, so another base class needs its own line here to
// link.
template class DiscoveryMessage<FixedOrderMessage>;
template class DiscoveryMessage<ParameterContainer>;

}  // namespace Tarvinox
