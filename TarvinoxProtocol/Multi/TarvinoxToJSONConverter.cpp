/*
 * Turns a reply line into compact JSON-RPC text: the first word becomes the method, the rest the
 * params, and the id comes from the message info.
 */
#include "TarvinoxToJSONConverter.h"

#include <json/value.h>

#include <vector>

#include "IJSONMessageInfo.h"
#include "JsonText.h"
#include "MachineParser.h"

namespace Tarvinox {

std::string TarvinoxToJSONConverter::ParseAndConvert(const std::string& replyText, const IJSONMessageInfo* info) {
    std::vector<std::string> words;
    MachineParser().ParseLine(replyText, words, -1);

    Json::Value object(Json::objectValue);
    object["jsonrpc"] = "2.0";
    object["method"] = words.empty() ? std::string() : words.front();
    // Stays null without arguments; the first append makes it an array.
    Json::Value params;
    for (size_t i = 1; i < words.size(); ++i) params.append(words[i]);
    object["params"] = params;
    const std::string id = info != nullptr ? info->GetJSONID() : std::string();
    // A missing or empty id is written as null.
    object["id"] = id.empty() ? Json::Value() : Json::Value(id);
    return JsonText::Compact(object);
}

}  // namespace Tarvinox
