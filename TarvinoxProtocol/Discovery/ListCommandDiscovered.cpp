/*
 * Writes the "list" message as one JSON line, with the command name and an array of endpoint
 * records, and reads one back only as far as its command name. Writing puts each record's
 * parameters into an object of strings keyed by parameter name. Reading reports failure through
 * its result and the error text.
 */
#include "ListCommandDiscovered.h"

#include <json/value.h>

#include "JsonText.h"

namespace Tarvinox {

const char* const ListCommandDiscovered::parameterNames[] = {
    "command", "protocolversion", "firmwareversion", "ip", "port", "name", "mac", "classname",
    "path", "subnetmask", "gateway", "dhcp", "devicestate", "guid", "replyport", nullptr};

ListCommandDiscovered::ListCommandDiscovered() : FixedOrderMessage(parameterNames) {}

std::string ListCommandDiscovered::ToNetworkFormat(bool isCommand) const {
    Json::Value root(Json::objectValue);
    root["command"] = CommandName();
    Json::Value endpoints(Json::arrayValue);
    for (const std::vector<MessageParameter>& record : _endpoints) {
        Json::Value endpoint(Json::objectValue);
        for (const MessageParameter& parameter : record) {
            // A parameter without a value becomes JSON null, which keeps it apart from an empty
            // string.
            const char* value = parameter.ParameterValue(0);
            endpoint[parameter.ParameterName()] = value != nullptr ? Json::Value(value) : Json::Value();
        }
        endpoints.append(endpoint);
    }
    root["endpoints"] = endpoints;
    std::string line = isCommand ? "list " : "@list ";
    JsonText::AppendCompact(root, line);
    return line;
}

bool ListCommandDiscovered::FromNetworkFormat(bool, const std::string& text, std::string& error) {
    Json::Value root;
    if (!ParseJson(text, root, error)) return false;
    // The object test comes first because jsoncpp's get is not meant for strings, numbers or
    // arrays; those end in the missing-name error below.
    const Json::Value command = root.isObject() ? root.get("command", Json::Value()) : Json::Value();
    if (!command.isString() || command.asString().empty()) {
        error = "Missing list command name.";
        return false;
    }
    SetParameter("command", command.asCString());
    return true;
}

}  // namespace Tarvinox
