#include "ListCommand.h"

#include <json/value.h>

#include "HoldsNul.h"

namespace Tarvinox {

const char* const ListCommand::kCommand = "command";

namespace {

const char* const parameterNames[] = {ListCommand::kCommand, nullptr};

}  // namespace

ListCommand::ListCommand() : VarArgsMessage(parameterNames) {}

bool ListCommand::FromNetworkFormat(bool, const std::string& text, std::string& error) {
    Json::Value root;
    if (!ParseJson(text, root, error)) return false;
    const Json::Value command = root.isObject() ? root.get(kCommand, Json::Value()) : Json::Value();
    // The name is kept as a C string: one that holds a NUL would be another (or empty).
    if (!command.isString() || command.asString().empty() || HoldsNul(command.asString())) {
        error = "Missing list command name.";
        return false;
    }
    SetParameter(kCommand, command.asCString());
    _json = text;
    return true;
}

std::string ListCommand::ToNetworkFormat(bool isCommand) const {
    return _json.empty() ? VarArgsMessage::ToNetworkFormat(isCommand) : _json;
}

}  // namespace Tarvinox

Tarvinox::Message* CreateListCommand() {
    return new Tarvinox::ListCommand();
}
