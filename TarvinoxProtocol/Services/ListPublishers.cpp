/*
 * Carries a listing of publishers as a map from path to the formats offered there. AddPublisher
 * fills the map, ToNetworkFormat writes one JSON member per path next to the "command" member, and
 * FromNetworkFormat reads such an object back into the map.
 */
#include "ListPublishers.h"

#include "JsonText.h"
#include "LinePrefix.h"
#include "ProtocolAssert.h"

namespace Tarvinox {

namespace {

const char* const kCommand = "command";
const char* const kPublishers = "publishers";
const char* const kDefault = "default";

const char* const* ListPublishersParameterNames() {
    static const char* const parameterNames[] = {kCommand, "path", "format", nullptr};
    return parameterNames;
}

}  // namespace

ListPublishers::ListPublishers() : FixedOrderMessage(ListPublishersParameterNames()) {}

// The path must not be null. Repeated calls for one path append, so duplicates are kept; a null or
// empty format counts as "default".
void ListPublishers::AddPublisher(const char* path, const char* format) {
    PELSTROM_ASSERT(path != nullptr, "TarvinoxProtocol/ListPublishers", "(path) != NULL");
    _publishers[path].push_back(format != nullptr && *format != '\0' ? format : kDefault);
}

std::string ListPublishers::ToNetworkFormat(bool isCommand) const {
    Json::Value root(Json::objectValue);
    for (const auto& publisher : _publishers) {
        const std::vector<std::string>& formats = publisher.second;
        Json::Value& member = root[publisher.first];
        // An empty list arises when an empty array was read. One format is written as a plain
        // string, and two or more as an array.
        if (formats.empty()) {
            member = kDefault;
        } else if (formats.size() == 1) {
            member = formats.front();
        } else {
            member = Json::Value(Json::arrayValue);
            for (const std::string& format : formats) member.append(format);
        }
    }
    // Set after the paths, so that a publisher keyed "command" cannot displace the word the reader
    // checks for.
    root[kCommand] = kPublishers;
    return LinePrefix(*this, isCommand) + root.toStyledString();
}

bool ListPublishers::FromNetworkFormat(bool, const std::string& text, std::string& error) {
    Json::Value root;
    if (!ParseJson(text, root, error) || !root.isObject() || !root[kCommand].isString() ||
        root[kCommand].asString() != kPublishers) {
        error = "Missing list command name: publishers";
        return false;
    }
    for (auto member = root.begin(); member != root.end(); ++member) {
        const std::string path = member.name();
        if (path == kCommand || member->isObject() || !JsonText::ElementsAreScalar(*member)) continue;
        std::vector<std::string>& formats = _publishers[path];
        // Formats read for a path replace those already held, unlike in AddPublisher.
        formats.clear();
        if (member->isNull()) {
            formats.push_back(kDefault);
        } else if (member->isArray()) {
            for (const Json::Value& format : *member) formats.push_back(format.asString());
        } else {
            formats.push_back(member->asString());
        }
    }
    return true;
}

}  // namespace Tarvinox

Tarvinox::Message* CreateListPublishers() {
    return new Tarvinox::ListPublishers();
}
