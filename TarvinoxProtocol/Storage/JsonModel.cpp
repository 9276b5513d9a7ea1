#include "JsonModel.h"

#include <json/reader.h>
#include <json/writer.h>

#include <cstring>
#include <memory>
#include <string_view>
#include <utility>

#include "BadPathException.h"
#include "ModelPath.h"

namespace Tarvinox {

const std::string JsonModel::TypeKey = ".type";
const std::string JsonModel::ValueKey = ".value";
const std::string JsonModel::TypeDescriptorObject = "obj";
const std::string JsonModel::TypeDescriptorParameter = "param";

namespace {

const char* const kAccessKey = ".access";
const char* const kDefaultKey = ".default";
const char* const kPrototypeKey = ".prototype";

bool Contains(const std::string& text, const char* part) {
    return text.find(part) != std::string::npos;
}

/// The text of a scalar as the JSON library converts it (null gives the empty text).
/// Arrays and objects have none: false, and `out` stays as it was.
bool TextOf(const Json::Value& value, std::string& out) {
    if (value.isArray() || value.isObject()) return false;
    out = value.asString();
    return true;
}

const Json::Value* Member(const Json::Value& node, const std::string& name) {
    return node.find(name.data(), name.data() + name.size());
}

/// The member `name` of a node, as a path joined from the node's own path and `name`
/// would find it: null when the node holds no such member or the member is null.
const Json::Value* Rules(const Json::Value& node, const char* name) {
    const Json::Value* member = node.isObject() ? node.find(name, name + std::strlen(name)) : nullptr;
    return member != nullptr && !member->isNull() ? member : nullptr;
}

bool IsReserved(const std::string& name) {
    return !name.empty() && name[0] == '.';
}

}  // namespace

JsonModel::JsonModel() = default;

JsonModel::JsonModel(const std::string& definition) {
    ParseInputDefinition(definition);
}

JsonModel::~JsonModel() = default;

std::string JsonModel::get(const std::string& path) const {
    std::string text;
    if (!JsonModel::tryGet(path, text)) throw BadPathException(path);
    return text;
}

bool JsonModel::tryGet(const std::string& path, std::string& out) const {
    const Json::Value* text = TextNode(path, true);
    return text != nullptr && TextOf(*text, out);
}

bool JsonModel::textSize(const std::string& path, std::size_t& size) const {
    const Json::Value* text = TextNode(path, false);
    if (text == nullptr || text->isArray() || text->isObject()) return false;
    const char* begin = nullptr;
    const char* end = nullptr;
    size = text->isString() && text->getString(&begin, &end) ? static_cast<std::size_t>(end - begin)
                                                             : text->asString().size();
    return true;
}

const Json::Value* JsonModel::TextNode(const std::string& path, bool logRefusal) const {
    // The rules and the default are members of the node itself: one walk finds all three.
    const Json::Value& node = valueForPath(path);
    if (const Json::Value* access = Rules(node, kAccessKey)) {
        std::string rules;
        if (!TextOf(*access, rules)) return nullptr;
        if (Contains(rules, "wo")) {
            if (logRefusal) TarvinoxLog::ErrorWithArg(_log, "TQD701E Path is writeonly in descriptor", TarvinoxLog::PeerText(path));
            return nullptr;
        }
        if (Contains(rules, "c")) {
            const Json::Value* fallback = Rules(node, kDefaultKey);
            return fallback != nullptr ? fallback : &Json::Value::nullSingleton();
        }
    }
    if (node.isObject()) {
        const Json::Value* value = Member(node, ValueKey);
        // An object without a value reads as the empty text, as null does.
        return value != nullptr ? value : &Json::Value::nullSingleton();
    }
    if (!node.isString() && !node.isInt()) return nullptr;
    return &node;
}

void JsonModel::set(const std::string& path, const std::string& value, const char* format,
                    bool checkReadOnly) {
    Json::Value& node = valueForPath(path);
    if (node.empty()) {
        TarvinoxLog::ErrorWithArg(_log, "TQD701E Path not found in descriptor", TarvinoxLog::PeerText(path));
        throw BadPathException(path);
    }
    if (!node.isObject()) {
        node = Json::Value(value);
        return;
    }
    if (getType(node) == kKindObject) {
        // A folder holds parameters, not a value of its own.
        TarvinoxLog::ErrorWithArg(_log, "TQD701E Path is an object in descriptor", TarvinoxLog::PeerText(path));
        throw BadPathException(path);
    }
    bool notify = true;
    if (const Json::Value* access = Rules(node, kAccessKey)) {
        std::string rules;
        if (!TextOf(*access, rules)) throw BadPathException(path);
        if (Contains(rules, "c")) {
            TarvinoxLog::ErrorWithArg(_log, "TQD701E Path is constant in descriptor", TarvinoxLog::PeerText(path));
            throw BadPathException(path);
        }
        if (checkReadOnly && Contains(rules, "ro")) {
            TarvinoxLog::ErrorWithArg(_log, "TQD701E Path is readonly in descriptor", TarvinoxLog::PeerText(path));
            throw BadPathException(path);
        }
        notify = !Contains(rules, "nsub");
    }
    node[ValueKey] = value;
    if (notify && _valueChanged) _valueChanged(path.c_str(), format, value.c_str(), true);
}

bool JsonModel::AddPath(const std::string& path, int index) {
    Json::Value& parent = valueForPath(path);
    if (&parent == &_notFound || !(parent.isObject() || parent.isNull())) return false;
    Json::Value prototype = valueForPath(ModelPath::Join(path, kPrototypeKey));
    parent[std::to_string(index)] = std::move(prototype);
    return true;
}

void JsonModel::setValueChangedCallback(ValueChangedCallback callback) {
    _valueChanged = std::move(callback);
}

Json::Value& JsonModel::valueForPath(const std::string& path) {
    const Json::Value& found = std::as_const(*this).valueForPath(path);
    if (&found != &Json::Value::nullSingleton()) return const_cast<Json::Value&>(found);
    // A caller may have written into the value handed out last time.
    _notFound = Json::Value();
    return _notFound;
}

const Json::Value& JsonModel::valueForPath(const std::string& path) const {
    if (path == "/") return _root;
    // The pieces between slashes are looked up where they lie, without a list of copies.
    const std::string lower = ModelPath::LowerCase(path);
    const Json::Value* node = &_root;
    const bool found = ModelPath::ForEachPiece(lower, [&node](const char* first, const char* last) {
        node = node->isObject() ? node->find(first, last) : nullptr;
        return node != nullptr;
    });
    return found ? *node : Json::Value::nullSingleton();
}

int JsonModel::getType(const Json::Value& node) const {
    if (node.isString()) return kKindAttribute;
    if (!node.isObject()) return kKindNone;
    const Json::Value* type = Member(node, TypeKey);
    const char* begin = nullptr;
    const char* end = nullptr;
    if (type == nullptr || !type->isString() || !type->getString(&begin, &end)) return kKindNone;
    const std::string_view text(begin, static_cast<std::size_t>(end - begin));
    if (text == TypeDescriptorObject) return kKindObject;
    if (text == TypeDescriptorParameter) return kKindParameter;
    return kKindNone;
}

int JsonModel::getType(const std::string& path) const {
    return getType(valueForPath(path));
}

std::vector<std::string> JsonModel::GetChildren(const std::string& path) const {
    std::vector<std::string> paths;
    CollectParameters(valueForPath(path), path, paths);
    return paths;
}

ChildLists JsonModel::getChildren(const std::string& path, bool recursive) const {
    ChildLists lists;
    CollectChildren(valueForPath(path), path, recursive, lists);
    return lists;
}

// Both walks descend into the member itself rather than looking its joined path up
// again: a member named "" or "/" would otherwise lead back to its own parent, and names
// that differ only in case or contain '/' could reach one node by many routes.
void JsonModel::CollectParameters(const Json::Value& node, const std::string& path,
                                  std::vector<std::string>& out) const {
    if (!node.isObject()) return;
    for (auto member = node.begin(); member != node.end(); ++member) {
        const std::string name = member.name();
        if (IsReserved(name)) continue;
        switch (getType(*member)) {
        case kKindObject: CollectParameters(*member, ModelPath::Join(path, name), out); break;
        case kKindParameter: out.push_back(ModelPath::Join(path, name)); break;
        default: break;
        }
    }
}

void JsonModel::CollectChildren(const Json::Value& node, const std::string& path, bool recursive,
                                ChildLists& out) const {
    if (!node.isObject()) return;
    for (auto member = node.begin(); member != node.end(); ++member) {
        const std::string name = member.name();
        if (IsReserved(name)) continue;
        switch (getType(*member)) {
        case kKindParameter: out.parameters.push_back(name); break;
        case kKindAttribute: out.attributes.push_back(name); break;
        case kKindObject:
            out.objects.push_back(name);
            if (recursive) CollectChildren(*member, ModelPath::Join(path, name), true, out);
            break;
        default: break;
        }
    }
}

bool JsonModel::ParseInputDefinition(const std::string& text) {
    Json::CharReaderBuilder builder;
    builder["collectComments"] = false;
    // Checked after the value is read: what the document holds is the same either way.
    builder["failIfExtra"] = true;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value parsed;
    std::string errors;
    bool whole = false;
    try {
        whole = reader->parse(text.data(), text.data() + text.size(), &parsed, &errors);
    } catch (const Json::Exception&) {
        // Nesting beyond the reader's limit: keep what was read, as for any other
        // malformed definition.
    }
    _root.swap(parsed);
    return whole;
}

std::ostream& JsonModel::stream(std::ostream& out) const {
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "    ";
    const std::unique_ptr<Json::StreamWriter> writer(builder.newStreamWriter());
    writer->write(_root, &out);
    return out;
}

}  // namespace Tarvinox
