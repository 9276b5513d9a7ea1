/*
 * Writes an event message as a line prefix followed by a compact JSON object, and reads such an
 * object back into the parameters.
 */
#include "EventWorker.h"

#include "EventText.h"
#include "JsonText.h"
#include "LinePrefix.h"

namespace Tarvinox {

EventWorker::EventWorker(const char* const* parameterNames) : FixedOrderMessage(parameterNames, false) {}

std::string EventWorker::ToNetworkFormat(bool isCommand) const {
    Json::Value object(Json::objectValue);
    for (const char* name : {"path", "value", "error"}) {
        if (const char* value = GetParameter(name)) object[name] = value;
    }
    return LinePrefix(*this, isCommand) + JsonText::Compact(object);
}

bool EventWorker::FromNetworkFormat(bool, const std::string& text, std::string& error) {
    Json::Value root;
    if (!EventText::ReadObject(text, root, error) || EventText::PathHoldsNul(root, error)) return false;
    // The result is ignored: an absent or empty path or value leaves its parameter untouched, and
    // the text is still accepted.
    EventText::TakeNonEmpty(root, "path", *this);
    EventText::TakeNonEmpty(root, "value", *this);
    const Json::Value& errorText = static_cast<const Json::Value&>(root)["error"];
    // Unlike path and value, an empty error is set too.
    if (errorText.isString()) SetParameter("error", errorText.asCString());
    return true;
}

}  // namespace Tarvinox
