/*
 * Carries a folder listing whose reply body is ready-made text rather than parameters. A request,
 * or a reply with an error, takes the base class's form; other replies are the line prefix
 * followed by the listing as it was set.
 */
#include "ListFolder.h"

#include <json/value.h>

#include "HoldsNul.h"
#include "LinePrefix.h"

namespace Tarvinox {

const char* const ListFolder::parameterNames[] = {"path", "error", nullptr};

ListFolder::ListFolder() : FixedOrderMessage(parameterNames) {}

std::string ListFolder::ToNetworkFormat(bool isCommand) const {
    if (isCommand || HasValue(*this, "error")) return FixedOrderMessage::ToNetworkFormat(isCommand);
    return LinePrefix(*this, false) + _listing;
}

bool ListFolder::FromNetworkFormat(bool, const std::string& text, std::string& error) {
    Json::Value root;
    if (!ParseJson(text, root, error)) return false;
    // Checked before the lookup below, since JsonCpp refuses a member name on values such as
    // arrays.
    if (!root.isObject()) {
        error = "ls: the parameters are no JSON object";
        return false;
    }
    const Json::Value& path = root["path"];
    // A missing or non-string path means the root "/", while an empty string leaves the parameter
    // unset.
    const std::string taken = path.isString() ? path.asString() : "/";
    if (HoldsNul(taken)) {
        // Cut at the NUL, it would list another folder: it is read as an unknown path.
        error = "Path not found.";
        return false;
    }
    if (!taken.empty()) SetParameter("path", taken.c_str());
    return true;
}

// With depth 1, "{a{b}c}" becomes "{a{ ... }c}"; with depth 0 it becomes "{ ... }".
std::string ListFolder::RemoveStringBracketContentGreaterThanDepth(const std::string& text, unsigned depth) {
    std::string copy = text;
    const long limit = static_cast<long>(depth);
    long level = 0;
    size_t start = 0;
    for (size_t i = 0; i < copy.size(); ++i) {
        if (copy[i] == '{') {
            if (++level == limit + 1) start = i;
        } else if (copy[i] == '}') {
            if (--level == limit) {
                // Level `depth` + 1 was entered at `start`, so start < i.
                copy = copy.substr(0, start + 1) + " ... " + copy.substr(i);
                // The inserted text has five characters, so the closing brace now sits at start +
                // 6. It was already counted, and the loop's increment steps past it.
                i = start + 6;
            }
        }
    }
    return copy;
}

}  // namespace Tarvinox

Tarvinox::Message* CreateListFolder() {
    return new Tarvinox::ListFolder();
}
