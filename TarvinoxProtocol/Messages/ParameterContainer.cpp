/*
 * Keeps a message's arguments either by name or by position and moves them to and from JSON. Each
 * AddParameter overload asserts that the other kind is still empty. ToNetworkParms writes an
 * object, a bare string or an array as the arguments member, and FromNetworkParms takes those
 * shapes back.
 */
#include "ParameterContainer.h"

#include "JsonText.h"
#include "ProtocolAssert.h"

namespace Tarvinox {

ParameterContainer::ParameterContainer(const char* const* parameterNames) : FixedOrderMessage(parameterNames) {}

void ParameterContainer::AddParameter(const char* value) {
    PELSTROM_ASSERT(value != nullptr, "TarvinoxProtocol/Message", "(value) != NULL");
    PELSTROM_ASSERT(_namedParms.empty(), "TarvinoxProtocol/Message", "_namedParms.empty()");
    _orderedParms.emplace_back(value);
}

void ParameterContainer::AddParameter(const char* name, const char* value) {
    PELSTROM_ASSERT(name != nullptr, "TarvinoxProtocol/Message", "(name) != NULL");
    PELSTROM_ASSERT(value != nullptr, "TarvinoxProtocol/Message", "(value) != NULL");
    PELSTROM_ASSERT(_orderedParms.empty(), "TarvinoxProtocol/Message", "_orderedParms.empty()");
    _namedParms[name] = value;
}

// With neither kind present, root gets no arguments member.
void ParameterContainer::ToNetworkParms(Json::Value& root) const {
    if (!_namedParms.empty()) {
        Json::Value named(Json::objectValue);
        for (const auto& [name, value] : _namedParms) named[name] = value;
        root["arguments"] = named;
    } else if (_orderedParms.size() == 1) {
        // A single value is written bare, not as an array of one; FromNetworkParms reads it back
        // through its last branch.
        root["arguments"] = _orderedParms.front();
    } else if (!_orderedParms.empty()) {
        Json::Value ordered(Json::arrayValue);
        for (const std::string& value : _orderedParms) ordered.append(value);
        root["arguments"] = ordered;
    }
}

void ParameterContainer::FromNetworkParms(const Json::Value& value) {
    if (value.isNull()) return;
    if (value.isArray()) {
        for (const Json::Value& element : value) {
            // An element that IsScalar refuses is left out, so the values after it move up a
            // position.
            if (JsonText::IsScalar(element)) _orderedParms.push_back(element.asString());
        }
    } else if (value.isObject()) {
        for (auto it = value.begin(); it != value.end(); ++it) {
            if (!it->isNull() && JsonText::IsScalar(*it)) _namedParms[it.name()] = it->asString();
        }
    } else {
        _orderedParms.push_back(value.asString());
    }
}

}  // namespace Tarvinox
