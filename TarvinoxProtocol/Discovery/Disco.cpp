/*
 * Turns a disco message into its JSON line and back. A request lists the names of the wanted
 * parameters in an array, with the reply port as a named value beside it, while a reply is a flat
 * object of names and values. Reading a request sets each listed name with an empty value, which
 * lets a responder walk the parameters and fill in what was asked.
 */
#include "Disco.h"

#include "JsonText.h"
#include "WireLine.h"

namespace Tarvinox {

namespace {

const char* const kOstrelVersion = "ostrelversion";
const char* const kReplyPort = "replyport";
const char* const kParams = "params";

}  // namespace

// The array is handed on without a length, so the closing nullptr has to stay last.
const char* const Disco::parameterNames[] = {
    kOstrelVersion, "protocolversion", "firmwareversion", "ip", "port", "name", "mac", "classname",
    "path", "subnetmask", "gateway", "dhcp", "devicestate", "guid", kReplyPort, nullptr};

Disco::Disco() : InOrderMessage(parameterNames) {}

const char* Disco::ParameterFor(IDiscoveryService::DISCO_PARAM param) {
    switch (param) {
        case IDiscoveryService::DISCO_OSTRELVERSION: return kOstrelVersion;
        case IDiscoveryService::DISCO_IP: return "ip";
        case IDiscoveryService::DISCO_PORT: return "port";
        case IDiscoveryService::DISCO_NAME: return "name";
        case IDiscoveryService::DISCO_PATH: return "path";
        case IDiscoveryService::DISCO_MAC: return "mac";
        case IDiscoveryService::DISCO_CLASSNAME: return "classname";
        case IDiscoveryService::DISCO_SUBNETMASK: return "subnetmask";
        case IDiscoveryService::DISCO_GATEWAY: return "gateway";
        case IDiscoveryService::DISCO_DHCP: return "dhcp";
        case IDiscoveryService::DISCO_DEVICESTATE: return "devicestate";
        case IDiscoveryService::DISCO_GUID: return "guid";
        // protocolversion, firmwareversion and replyport have no case above, and a value without a
        // case gives nullptr, so callers must check before using the result as text.
        default: return nullptr;
    }
}

std::string Disco::ToNetworkFormat(bool isCommand) const {
    Json::Value root(Json::objectValue);
    if (!isCommand) {
        for (const MessageParameter& parameter : _parameters) {
            root[parameter.ParameterName()] = parameter.ParameterValue(0);
        }
        return WireLine(isCommand, CommandName(), root);
    }
    // Names are stored lower-cased, so comparing them exactly ignores case.
    Json::Value params(Json::arrayValue);
    for (const MessageParameter& parameter : _parameters) {
        const std::string& name = parameter.ParameterName();
        // The version is not listed: a request holding ostrelversion, ip and a replyport of 5000
        // gives params ["ip"] with replyport beside it.
        if (name == kOstrelVersion) continue;
        if (name == kReplyPort) {
            root[kReplyPort] = parameter.ParameterValue(0);
        } else {
            params.append(name);
        }
    }
    // Set even when the list is empty, because FromNetworkFormat refuses a request whose params is
    // not an array.
    root[kParams] = params;
    return WireLine(isCommand, CommandName(), root);
}

bool Disco::FromNetworkFormat(bool isCommand, const std::string& text, std::string& error) {
    Json::Value parsed;
    if (!ParseJson(text, parsed, error)) return false;
    // Looking up a missing key through a const reference yields a null value instead of inserting
    // one, so an absent params fails the array check below.
    const Json::Value& root = parsed;
    if (!root.isObject()) {
        error = "JSON parameters are not an object.";
        return false;
    }
    if (!isCommand) {
        for (auto it = root.begin(); it != root.end(); ++it) {
            // An array or object as a member is passed over without failing the reply, since
            // asString would throw on it.
            if (JsonText::IsScalar(*it)) SetParameter(it.name().c_str(), it->asString().c_str());
        }
        return true;
    }
    const Json::Value& params = root[kParams];
    if (!params.isArray()) {
        error = "\"params\" is not an array.";
        return false;
    }
    for (const Json::Value& element : params) {
        if (JsonText::IsScalar(element)) SetParameter(element.asString().c_str(), "");
    }
    if (root.isMember(kReplyPort) && JsonText::IsScalar(root[kReplyPort])) {
        SetParameter(kReplyPort, root[kReplyPort].asString().c_str());
    }
    return true;
}

bool Disco::CompareStructure(const Message&) const {
    return false;
}

}  // namespace Tarvinox

Tarvinox::Message* CreateDisco() {
    return new Tarvinox::Disco();
}
