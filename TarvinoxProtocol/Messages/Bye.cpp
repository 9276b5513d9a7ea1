/*
 * Converts a message with one optional parameter, service, to and from a line of JSON.
 */
#include "Bye.h"

#include "JsonText.h"

namespace Tarvinox {

namespace {

const char* const kService = "service";

}  // namespace

Bye::Bye() : ParameterContainer([] {
    static const char* const parameterNames[] = {kService, nullptr};
    return parameterNames;
}()) {}

std::string Bye::ToNetworkFormat(bool isCommand) const {
    Json::Value root(Json::objectValue);
    const char* service = GetParameter(kService);
    // A value equal to the parameter's own name is left out like an unset one, so both are sent as
    // an empty object.
    if (service != nullptr && std::string(service) != kService) root[kService] = service;
    std::string line = isCommand ? "" : "@";
    line += CommandName();
    line += ' ';
    JsonText::AppendCompact(root, line);
    return line;
}

bool Bye::FromNetworkFormat(bool, const std::string& text, std::string& error) {
    Json::Value root;
    if (!ParseJson(text, root, error)) return false;
    if (!root.isObject()) {
        error = "JSON parameters are not an object.";
        return false;
    }
    const Json::Value service = root.get(kService, Json::Value());
    // A missing or non-string service is accepted and leaves the parameter as it was; only text
    // that does not parse or is not an object fails.
    if (!service.isString()) return true;
    // Parameters are C texts: a value that ends at its first byte is empty too.
    const std::string value = service.asString();
    if (!value.empty() && value[0] != '\0') SetParameter(kService, value.c_str());
    return true;
}

}  // namespace Tarvinox

Tarvinox::Message* CreateBye() {
    return new Tarvinox::Bye();
}
