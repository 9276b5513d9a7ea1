#include "MultiSetGetWorker.h"

#include <boost/filesystem/path.hpp>

#include <optional>
#include <utility>
#include <vector>

#include "FlatJsonObject.h"
#include "JsonText.h"
#include "JsonValidate.h"
#include "LineRefused.h"
#include "ModelPath.h"
#include "ProtocolAssert.h"
#include "SameWord.h"

namespace Tarvinox {

namespace {

const char* const kUnit = "TarvinoxProtocol/MultiSetGetWorker";

const char* const kPath = "path";
const char* const kName = "name";
const char* const kValue = "value";
const char* const kIsFlags = "IsFlags";
const char* const kFormat = "format";
const char* const kError = "error";

const char* const kParameterNames[] = {kPath, kName, kValue, kIsFlags, kFormat, kError, nullptr};

const char* const kArrayOfObjects = "Array must contain objects";
const char* const kNoPath = "Objects must contain a path";
const char* const kNoName = "Path must contain a param or attr name";
const char* const kNoPathObject = "No path supplied";
const char* const kArrayValues = "Array values must be strings or numbers";
const char* const kTextMembers = "Format and error must be strings or numbers";

/// A null pointer for a null or empty text: such a format or error is absent.
const char* Given(const char* text) {
    return text != nullptr && *text != '\0' ? text : nullptr;
}

/// The text of a scalar member as a C text: a string's own characters, read in place
/// (a value may be a megabyte: it is copied once, into its entry); any other scalar's
/// text form through `scratch`.
const char* ScalarText(const Json::Value& member, std::string& scratch) {
    if (member.isString()) return member.asCString();
    scratch = member.asString();
    return scratch.c_str();
}

/// The parameter text of a JSON member as a C text (ScalarText): null when the member is
/// null or absent. False when it has no text form.
bool MemberText(const Json::Value& member, std::string& scratch, const char*& text) {
    text = nullptr;
    if (member.isNull()) return true;
    if (!JsonText::IsScalar(member)) return false;
    text = ScalarText(member, scratch);
    return true;
}

/// The values a path object names: each member of an object value, else one.
std::size_t PathObjectValues(const Json::Value& object) {
    if (!object.isObject()) return 1;
    const Json::Value& value = object[kValue];
    return value.isObject() ? value.size() : 1;
}

/// True when `text` holds a well-formed array of more than MultiSetGetWorker::kMaxValues
/// path objects: such a line is refused before it is parsed.
bool TooManyPathObjects(const std::string& text) {
    const std::size_t start = text.find_first_of("{[");
    if (start == std::string::npos || text[start] != '[') return false;
    const char* const begin = text.data() + start;
    const char* const end = text.data() + text.size();
    bool nested = false;
    if (JsonText::ArrayElements(begin, end, nested) <= MultiSetGetWorker::kMaxValues) return false;
    JsonValidate::Context array;
    JsonValidate::validateValue(begin, static_cast<std::size_t>(end - begin), array);
    return array.complete && array.valid;
}

/// The values a line names, counted without building anything.
std::size_t ValueCount(const Json::Value& root) {
    if (!root.isArray()) return PathObjectValues(root);
    std::size_t count = 0;
    for (const Json::Value& object : root) count += PathObjectValues(object);
    return count;
}

/// A path object's "path" split into its object path and parameter name ("/a/b" gives "/a"
/// and "b"; "/a" gives "/" and "a"; "/" gives an empty name).
struct PathParts {
    std::string parent;
    std::string name;
};

PathParts SplitPath(const std::string& path) {
    const boost::filesystem::path split(path);
    PathParts parts{split.parent_path().string(), split.filename().string()};
    if (parts.parent.empty()) parts.parent = "/";
    return parts;
}

/// Adds the entry a path object names by its path alone.
void AddPathEntry(MultiSetGetWorker& worker, const std::string& path, const PathParts& parts, const char* value,
                  const char* format, const char* error, bool isFlags) {
    if (parts.name.empty()) {
        // Only a subscription command names a whole object: the path is the object path.
        worker.AddValue(path.c_str(), path.c_str(), "", value, format, error, false);
        return;
    }
    worker.AddValue(path.c_str(), parts.parent.c_str(), parts.name.c_str(), value, format, error, isFlags);
}

/// Reads a path object whose members are all plain strings, the common get and set,
/// without a JSON tree and as ReadObjectParameters reads it. Empty for any other text,
/// having read nothing.
std::optional<bool> ReadPlainPathObject(MultiSetGetWorker& worker, const std::string& text, bool namesOnly,
                                        std::string& error) {
    std::vector<FlatJsonObject::Member> members;
    members.reserve(4);
    if (!FlatJsonObject::ReadParameters(text, members)) return std::nullopt;
    // The line of a message without entries.
    if (members.empty()) return true;
    const auto member = [&members](const char* name) -> std::optional<std::string> {
        for (const FlatJsonObject::Member& given : members) {
            if (given.name == name) return std::string(given.value);
        }
        return std::nullopt;
    };
    const std::optional<std::string> path = member(kPath);
    if (!path) {
        error = kNoPath;
        return false;
    }
    const PathParts parts = SplitPath(*path);
    if (parts.name.empty() && !namesOnly) {
        error = kNoName;
        return false;
    }
    // A subscription names its paths: a value sent along is not read.
    const std::optional<std::string> value = namesOnly ? std::nullopt : member(kValue);
    const std::optional<std::string> format = member(kFormat);
    const std::optional<std::string> errorGiven = member(kError);
    AddPathEntry(worker, *path, parts, value ? value->c_str() : nullptr, format ? format->c_str() : nullptr,
                 errorGiven ? errorGiven->c_str() : nullptr, false);
    return true;
}

}  // namespace

const char* const MultiSetGetWorker::kTooManyValues = "Too many values.";

MultiSetGetWorker::MultiSetGetWorker(bool decimate) : FixedOrderMessage(kParameterNames), _decimate(decimate) {}

Message* MultiSetGetWorker::NewInstance() const {
    return Factory();
}

void MultiSetGetWorker::AddValue(const char* path, const char* parent, const char* name, const char* value,
                                 const char* format, const char* error, bool isFlags) {
    PELSTROM_ASSERT(parent != nullptr, kUnit, "(parent) != NULL");
    PELSTROM_ASSERT(name != nullptr, kUnit, "(name) != NULL");
    _values[parent].emplace_back(path, name, value, Given(format), Given(error), isFlags);
}

void MultiSetGetWorker::AddValue(const char* path, const char* value, const char* format, const char* error,
                                 bool isFlags) {
    PELSTROM_ASSERT(path != nullptr, kUnit, "(path) != NULL");
    if (std::string(path) == "/") {
        AddValue(path, "/", "", value, format, error, isFlags);
        return;
    }
    const boost::filesystem::path split(path);
    AddValue(path, split.parent_path().string().c_str(), split.filename().string().c_str(), value, format, error,
             isFlags);
}

Json::Value MultiSetGetWorker::ConvertCSVToArray(const char* csv) const {
    if (csv == nullptr || *csv == '\0') return Json::Value();
    Json::Value array(Json::arrayValue);
    const std::string text(csv);
    size_t start = 0;
    for (;;) {
        const size_t comma = text.find(',', start);
        array.append(text.substr(start, comma - start));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return array;
}

bool MultiSetGetWorker::ConvertArrayToCSV(const Json::Value& array, std::string& csv) const {
    if (!array.isArray() || !JsonText::ElementsAreScalar(array)) return false;
    std::string joined;
    for (Json::ArrayIndex i = 0; i < array.size(); ++i) {
        if (i > 0) joined += ',';
        joined += array[i].asString();
    }
    csv = joined;
    return true;
}

bool MultiSetGetWorker::CompareStrings(const char* first, const char* second) const {
    if (first == nullptr || second == nullptr) return first == second;
    return SameWord(first, second);
}

bool MultiSetGetWorker::CompareParams(const MultiValueEntry& first, const MultiValueEntry& second) const {
    return CompareStrings(first.Name().c_str(), second.Name().c_str()) && CompareStrings(first.Format(), second.Format());
}

bool MultiSetGetWorker::CompareStructure(const Message& other) const {
    if (!_decimate) return false;
    const auto* worker = dynamic_cast<const MultiSetGetWorker*>(&other);
    if (worker == nullptr || worker->_values.size() != _values.size()) return false;
    for (const auto& group : _values) {
        const auto found = worker->_values.find(group.first);
        if (found == worker->_values.end() || found->second.size() != group.second.size()) return false;
        auto theirs = found->second.begin();
        for (const MultiValueEntry& mine : group.second) {
            if (!CompareParams(mine, *theirs++)) return false;
        }
    }
    return true;
}

bool MultiSetGetWorker::OmitsValues(bool isCommand) const {
    const char* word = CommandName();
    if (SameWord(word, "unsubscribe")) return true;
    return isCommand && (SameWord(word, "get") || SameWord(word, "subscribe"));
}

Json::Value MultiSetGetWorker::EntryValue(const MultiValueEntry& entry) const {
    const char* value = entry.Value();
    if (entry.IsFlags()) return ConvertCSVToArray(value);
    return value != nullptr ? Json::Value(value) : Json::Value();
}

std::string MultiSetGetWorker::ToNetworkFormat(bool isCommand) const {
    const bool omitting = OmitsValues(isCommand);
    Json::Value items(Json::arrayValue);
    for (const auto& group : _values) {
        const std::string& parent = group.first;
        Json::Value valueSet(Json::objectValue);
        for (const MultiValueEntry& entry : group.second) {
            const char* name = entry.Name().c_str();
            // The entry's own path object, built only when the line carries it.
            const auto pathItem = [&parent, name]() {
                Json::Value item(Json::objectValue);
                item[kPath] = ModelPath::Join(parent, name);
                return item;
            };
            const char* error = entry.Error();
            const char* format = entry.Format();
            if (error != nullptr) {
                Json::Value errorObject(Json::objectValue);
                errorObject[kError] = error;
                valueSet[name] = std::move(errorObject);
                if (omitting) {
                    Json::Value item = pathItem();
                    item[kError] = error;
                    items.append(std::move(item));
                }
            } else if (format == nullptr || SameWord(format, "Default")) {
                if (omitting) {
                    items.append(pathItem());
                } else {
                    valueSet[name] = EntryValue(entry);
                }
            } else {
                Json::Value item = pathItem();
                item[kFormat] = format;
                if (!omitting) item[kValue] = EntryValue(entry);
                items.append(std::move(item));
            }
        }
        if (!valueSet.empty()) {
            Json::Value groupObject(Json::objectValue);
            groupObject[kPath] = parent;
            groupObject[kValue] = std::move(valueSet);
            items.append(std::move(groupObject));
        }
    }
    Json::Value root(Json::objectValue);
    // Values are moved into place, never copied: one may be a megabyte.
    if (items.size() == 1) {
        root = std::move(items[0]);
    } else if (items.size() > 1) {
        root = std::move(items);
    }
    std::string line = isCommand ? "" : "@";
    line += CommandName();
    line += ' ';
    JsonText::AppendCompact(root, line);
    return line;
}

bool MultiSetGetWorker::FromNetworkFormat(bool isCommand, const std::string& text, std::string& error) {
    // Counted before anything is built: one line may not cost more than this many entries.
    if (TooManyPathObjects(text)) throw LineRefused(kTooManyValues);
    const char* word = CommandName();
    const bool namesOnly = isCommand && (SameWord(word, "subscribe") || SameWord(word, "unsubscribe"));
    if (const std::optional<bool> read = ReadPlainPathObject(*this, text, namesOnly, error)) return *read;
    Json::Value root;
    if (!ParseJson(text, root, error)) return false;
    if (ValueCount(root) > kMaxValues) throw LineRefused(kTooManyValues);
    if (root.isArray()) {
        for (const Json::Value& object : root) {
            if (!object.isObject()) {
                error = kArrayOfObjects;
                return false;
            }
            if (!ReadObjectParameters(object, namesOnly, error)) return false;
        }
        return true;
    }
    if (!root.isObject()) {
        error = kNoPathObject;
        return false;
    }
    // The line of a message without entries.
    if (root.empty()) return true;
    return ReadObjectParameters(root, namesOnly, error);
}

bool MultiSetGetWorker::ReadObjectParameters(const Json::Value& object, bool namesOnly, std::string& error) {
    if (!object.isObject() || !object[kPath].isString()) {
        error = kNoPath;
        return false;
    }
    // Parameters are C texts: a path ends at its first NUL.
    const std::string path = object[kPath].asString().c_str();
    const Json::Value& value = object[kValue];

    if (value.isObject()) {
        for (auto member = value.begin(); member != value.end(); ++member) {
            const std::string name = member.name().c_str();
            if (member->isObject()) {
                std::string scratch;
                const char* errorGiven = nullptr;
                if (!MemberText((*member)[kError], scratch, errorGiven)) {
                    error = kTextMembers;
                    return false;
                }
                AddValue(path.c_str(), path.c_str(), name.c_str(), nullptr, nullptr, errorGiven, false);
                EntryList& entries = _values[path];
                if (!entries.empty()) entries.back().SetHoldsObject();
            } else if (namesOnly || member->isNull()) {
                AddValue(path.c_str(), path.c_str(), name.c_str(), nullptr, nullptr, nullptr, false);
            } else if (member->isArray()) {
                std::string csv;
                if (!ConvertArrayToCSV(*member, csv)) {
                    error = kArrayValues;
                    return false;
                }
                AddValue(path.c_str(), path.c_str(), name.c_str(), csv.c_str(), nullptr, nullptr, true);
            } else {
                std::string scratch;
                AddValue(path.c_str(), path.c_str(), name.c_str(), ScalarText(*member, scratch), nullptr, nullptr,
                         false);
            }
        }
        return true;
    }

    const PathParts parts = SplitPath(path);
    if (parts.name.empty() && !namesOnly) {
        error = kNoName;
        return false;
    }

    std::string valueText, formatText, errorText;
    const char* valueGiven = nullptr;
    const char* formatGiven = nullptr;
    const char* errorGiven = nullptr;
    bool isFlags = false;
    // A subscription names its paths: a value sent along is not read.
    if (!namesOnly && value.isArray()) {
        if (!ConvertArrayToCSV(value, valueText)) {
            error = kArrayValues;
            return false;
        }
        valueGiven = valueText.c_str();
        isFlags = true;
    } else if (!namesOnly) {
        MemberText(value, valueText, valueGiven);
    }
    if (!MemberText(object[kFormat], formatText, formatGiven) || !MemberText(object[kError], errorText, errorGiven)) {
        error = kTextMembers;
        return false;
    }
    AddPathEntry(*this, path, parts, valueGiven, formatGiven, errorGiven, isFlags);
    return true;
}

}  // namespace Tarvinox
