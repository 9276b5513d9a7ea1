#include "ConfigDocument.h"

#include <algorithm>
#include <cerrno>
#include <initializer_list>
#include <memory>

#include <json/json.h>

#include "AtomicFileWriter.h"
#include "FileReader.h"

namespace {

const Json::Value* member(const Json::Value& parent, const std::string& key) {
    return parent.isObject() ? parent.find(key.data(), key.data() + key.size()) : nullptr;
}

const Json::Value* objectMember(const Json::Value* parent, const std::string& key) {
    const Json::Value* found = parent ? member(*parent, key) : nullptr;
    return found && found->isObject() ? found : nullptr;
}

// Whether the object `parent` can hold an object (or null) under `key`: the member is
// absent, null or an object. `next` is the member when it is an object, else null.
bool placeFor(const Json::Value& parent, const std::string& key, const Json::Value*& next) {
    const Json::Value* found = member(parent, key);
    next = found && found->isObject() ? found : nullptr;
    return !found || found->isNull() || found->isObject();
}

std::string textMember(const Json::Value& entry, const char* key) {
    if (!entry.isObject()) return "";
    const Json::Value& member = entry[key];
    return member.isString() ? member.asString() : "";
}

// Whether some string or member name in `value` holds a NUL character.
bool holdsNul(const Json::Value& value) {
    if (value.isString()) {
        const char* begin = nullptr;
        const char* end = nullptr;
        return value.getString(&begin, &end) && std::find(begin, end, '\0') != end;
    }
    if (value.isArray()) {
        for (const Json::Value& item : value)
            if (holdsNul(item)) return true;
        return false;
    }
    if (value.isObject()) {
        for (auto it = value.begin(); it != value.end(); ++it) {
            const std::string name = it.name();
            if (name.find('\0') != std::string::npos || holdsNul(*it)) return true;
        }
    }
    return false;
}

// The values of the JSON text `text` as a reader would meet them, counted before it reads
// any: one, and one more for each array, each object and each comma outside a string. For
// a valid text that is at least its number of values and at most twice it.
size_t valuesIn(const std::string& text) {
    size_t values = 1;
    bool inString = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == ',' || c == '[' || c == '{') {
            ++values;
        }
    }
    return values;
}

// Parses with `builder`'s settings; false with the reason in `errors` when it fails.
bool parseWith(const Json::CharReaderBuilder& builder, const std::string& text,
               Json::Value& parsed, std::string& errors) {
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    errors.clear();
    try {
        return reader->parse(text.data(), text.data() + text.size(), &parsed, &errors);
    } catch (const Json::Exception& error) {
        // The reader throws instead of failing on a text nested past its depth limit.
        errors = error.what();
        return false;
    }
}

}  // namespace

ConfigDocument::RequestResult ConfigDocument::parseRequest(const std::string& text,
                                                           Json::Value& document,
                                                           std::string& errors) {
    if (text.size() > MAX_TEXT_BYTES) {
        errors = "larger than " + std::to_string(MAX_TEXT_BYTES) + " bytes";
        return RequestResult::TooLarge;
    }
    if (valuesIn(text) > MAX_TEXT_VALUES) {
        errors = "more than " + std::to_string(MAX_TEXT_VALUES) + " values";
        return RequestResult::TooLarge;
    }
    Json::CharReaderBuilder builder;
    builder["failIfExtra"] = true;
    builder["stackLimit"] = MAX_TEXT_DEPTH;
    Json::Value parsed;
    if (!parseWith(builder, text, parsed, errors)) return RequestResult::NotJson;
    if (holdsNul(parsed)) {
        errors = "a string holds a NUL character";
        return RequestResult::HoldsNul;
    }
    document.swap(parsed);
    return RequestResult::Parsed;
}

bool ConfigDocument::parse(const std::string& text, Json::Value& document, std::string& errors) {
    Json::Value parsed;
    if (!parseWith(Json::CharReaderBuilder(), text, parsed, errors)) return false;
    document.swap(parsed);
    return true;
}

ConfigDocument::LoadResult ConfigDocument::load(const std::string& path, Json::Value& document,
                                                std::string& errors) {
    std::string text;
    errors.clear();
    if (!FileReader::read(path, text, MAX_READ_BYTES)) {
        if (errno == EFBIG) return LoadResult::TooLarge;
        return errno == EISDIR || errno == EINVAL ? LoadResult::NotRegular
                                                  : LoadResult::Unreadable;
    }
    return parse(text, document, errors) ? LoadResult::Loaded : LoadResult::NotJson;
}

std::string ConfigDocument::styledText(const Json::Value& document) {
    return document.toStyledString();
}

std::string ConfigDocument::compactText(const Json::Value& value) {
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    return Json::writeString(builder, value);
}

bool ConfigDocument::write(const std::string& path, const Json::Value& document) {
    return writeText(path, styledText(document));
}

bool ConfigDocument::writeText(const std::string& path, const std::string& styledText) {
    return AtomicFileWriter::write(path, styledText, FileAccess::Secret);
}

std::string ConfigDocument::version(const Json::Value& document) {
    return textMember(document, KEY_VERSION);
}

std::vector<ConfigDocument::SinkEntry> ConfigDocument::sinkEntries(const Json::Value& document) {
    std::vector<SinkEntry> entries;
    const Json::Value* sinks = objectMember(objectMember(&document, KEY_CONFIG_MANAGER), KEY_SINKS);
    if (!sinks) return entries;
    for (const std::string& name : sinks->getMemberNames()) {
        const Json::Value& entry = (*sinks)[name];
        entries.push_back({name, textMember(entry, KEY_TYPE), textMember(entry, KEY_FILENAME)});
    }
    return entries;
}

bool ConfigDocument::hasSinkEntry(const Json::Value& document, const std::string& name) {
    const Json::Value* sinks = objectMember(objectMember(&document, KEY_CONFIG_MANAGER), KEY_SINKS);
    return objectMember(sinks, name) != nullptr;
}

const Json::Value* ConfigDocument::sinkData(const Json::Value& document, const std::string& name) {
    const Json::Value* sinks = objectMember(objectMember(&document, KEY_CONFIG_MANAGER), KEY_SINKS);
    const Json::Value* entry = objectMember(sinks, name);
    return entry ? member(*entry, KEY_DATA) : nullptr;
}

std::string ConfigDocument::someNames(const std::vector<std::string>& names) {
    constexpr size_t kShown = 5;
    constexpr size_t kLength = 64;
    std::string text;
    for (size_t i = 0; i < names.size() && i < kShown; ++i)
        text += (i ? ", " : "") + names[i].substr(0, kLength);
    if (names.size() > kShown) text += ", ...";
    return text;
}

Json::Value* ConfigDocument::sinkDataSlot(Json::Value& document, const std::string& name) {
    // Every level is checked before anything is added, so a refusal changes nothing.
    if (!document.isObject()) return nullptr;
    const Json::Value* level = &document;
    for (const std::string& key : {std::string(KEY_CONFIG_MANAGER), std::string(KEY_SINKS), name,
                                   std::string(KEY_DATA)}) {
        if (!placeFor(*level, key, level)) return nullptr;
        if (!level) break;  // missing from here on: created below
    }
    return &document[KEY_CONFIG_MANAGER][KEY_SINKS][name][KEY_DATA];
}
