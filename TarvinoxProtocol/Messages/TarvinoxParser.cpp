#include "TarvinoxParser.h"

#include <memory>
#include <string_view>

#include "JsonText.h"

namespace Tarvinox {

namespace {

/// Appends one word per element when `text` is an array of strings and numbers only.
bool SplitScalarArray(std::string_view text, std::vector<std::string>& words) {
    if (text.empty() || text[0] != '[') return false;
    // An array that holds an array or object is no word list: not worth parsing.
    bool nested = false;
    JsonText::ArrayElements(text.data(), text.data() + text.size(), nested);
    if (nested) return false;
    Json::Value root;
    std::string error;
    if (!JsonText::Parse(text.data(), text.data() + text.size(), root, error) || !root.isArray()) return false;
    for (const Json::Value& element : root) {
        if (!element.isString() && !element.isNumeric()) return false;
    }
    for (const Json::Value& element : root) {
        // A string element is its value, unescaped, so a quoted word reads back as written.
        words.push_back(element.isString() ? element.asString() : JsonText::Compact(element));
    }
    return true;
}

}  // namespace

void TarvinoxParser::ParseLine(const std::string&, std::vector<std::string>& words, int) {
    words.clear();
    if (_owner == nullptr) return;
    const std::shared_ptr<IConnectionContextOwner::Context> record = _owner->getContext(_connection);
    if (!record || !record->lineState) return;
    const JsonParam::Context& line = *record->lineState;
    words.push_back(line.command);
    const std::string_view parameters =
        line.json.complete && line.json.valid ? line.jsonText() : std::string_view(line.parameters);
    if (parameters.empty() || SplitScalarArray(parameters, words)) return;
    words.emplace_back(parameters);
}

}  // namespace Tarvinox
