#include "ConfigDocument.h"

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

}  // namespace

bool ConfigDocument::parse(const std::string& text, Json::Value& document, std::string& errors) {
    Json::CharReaderBuilder builder;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value parsed;
    errors.clear();
    try {
        if (!reader->parse(text.data(), text.data() + text.size(), &parsed, &errors)) return false;
    } catch (const Json::Exception& error) {
        // The reader throws instead of failing on a text nested past its depth limit.
        errors = error.what();
        return false;
    }
    document.swap(parsed);
    return true;
}

ConfigDocument::LoadResult ConfigDocument::load(const std::string& path, Json::Value& document,
                                                std::string& errors) {
    std::string text;
    errors.clear();
    if (!FileReader::read(path, text)) return LoadResult::Unreadable;
    return parse(text, document, errors) ? LoadResult::Loaded : LoadResult::NotJson;
}

std::string ConfigDocument::styledText(const Json::Value& document) {
    return document.toStyledString();
}

bool ConfigDocument::write(const std::string& path, const Json::Value& document) {
    return AtomicFileWriter::write(path, styledText(document), FileAccess::Secret);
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

const Json::Value* ConfigDocument::sinkData(const Json::Value& document, const std::string& name) {
    const Json::Value* sinks = objectMember(objectMember(&document, KEY_CONFIG_MANAGER), KEY_SINKS);
    const Json::Value* entry = objectMember(sinks, name);
    return entry ? member(*entry, KEY_DATA) : nullptr;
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
