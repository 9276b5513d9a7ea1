/*
 * Carries one event as a path with an optional value, and converts it to and from a JSON object
 * behind a line prefix. Commands may add further parameters on output, and must have a path on
 * input.
 */
#include "EventCommand.h"

#include "EventText.h"
#include "JsonText.h"
#include "LinePrefix.h"

namespace Tarvinox {

const char* const EventCommand::parameterNames[] = {"path", "value", nullptr};

// Both parameters start out absent, so ToNetworkFormat omits whichever was never set.
EventCommand::EventCommand() : ParameterContainer(parameterNames) {
    DeleteParameter("path");
    DeleteParameter("value");
}

std::string EventCommand::ToNetworkFormat(bool isCommand) const {
    Json::Value object(Json::objectValue);
    if (const char* path = GetParameter("path")) object["path"] = path;
    if (const char* value = GetParameter("value")) object["value"] = value;
    if (isCommand) ToNetworkParms(object);
    return LinePrefix(*this, isCommand) + JsonText::Compact(object);
}

bool EventCommand::FromNetworkFormat(bool isCommand, const std::string& text, std::string& error) {
    Json::Value root;
    // The order matters: PathHoldsNul inspects the root that ReadObject has just filled.
    if (!EventText::ReadObject(text, root, error) || EventText::PathHoldsNul(root, error)) return false;
    // A reply may lack a path, a command may not.
    if (!EventText::TakeNonEmpty(root, "path", *this) && isCommand) {
        error = "Name is required";
        return false;
    }
    EventText::TakeNonEmpty(root, "value", *this);
    return true;
}

}  // namespace Tarvinox

Tarvinox::Message* CreateEventCommand() {
    return new Tarvinox::EventCommand();
}
