#include "MultiSetGetWorker.h"

#include <boost/filesystem/path.hpp>

#include <algorithm>
#include <cstring>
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
#include "Utf8Text.h"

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

/// Appends "name":"text".
void AppendMember(const char* name, const std::string& text, std::string& line) {
    JsonText::AppendString(name, std::strlen(name), line);
    line += ':';
    JsonText::AppendString(text, line);
}

void AppendMember(const char* name, const char* text, std::string& line) {
    JsonText::AppendString(name, std::strlen(name), line);
    line += ':';
    JsonText::AppendString(text, std::strlen(text), line);
}

/// An entry's value as it travels: a string, an array of the pieces of a list (null for
/// an empty one), or null when it has none.
void AppendEntryValue(const MultiValueEntry& entry, std::string& line) {
    const char* value = entry.Value();
    if (value == nullptr || (entry.IsFlags() && *value == '\0')) {
        line += "null";
        return;
    }
    if (!entry.IsFlags()) {
        JsonText::AppendString(value, std::strlen(value), line);
        return;
    }
    line += '[';
    for (const char* piece = value;;) {
        const char* comma = std::strchr(piece, ',');
        const std::size_t length = comma != nullptr ? static_cast<std::size_t>(comma - piece) : std::strlen(piece);
        JsonText::AppendString(piece, length, line);
        if (comma == nullptr) break;
        line += ',';
        piece = comma + 1;
    }
    line += ']';
}

/// Keeps, of the entries with one name, the last one given.
void KeepLastOfEachName(std::vector<std::pair<std::string, const MultiValueEntry*>>& members) {
    std::size_t kept = 0;
    for (std::size_t i = 0; i < members.size(); ++i) {
        if (i + 1 < members.size() && members[i + 1].first == members[i].first) continue;
        if (kept != i) members[kept] = std::move(members[i]);
        ++kept;
    }
    members.resize(kept);
}

/// The members of a path's value object in the order the JSON library writes them: by
/// name, the last entry given for a name. The library repairs ill-formed UTF-8 in a tree
/// of such an object: names that change are put in order again, and two that become
/// one keep the value of the later in the first order.
std::vector<const MultiValueEntry*> ValueMembers(const std::vector<const MultiValueEntry*>& entries) {
    std::vector<std::pair<std::string, const MultiValueEntry*>> members;
    members.reserve(entries.size());
    bool illFormed = false;
    for (const MultiValueEntry* entry : entries) {
        members.emplace_back(entry->Name(), entry);
        illFormed = illFormed || !Utf8Text::IsValid(entry->Name().data(), entry->Name().size());
    }
    const auto byName = [](const auto& a, const auto& b) { return a.first < b.first; };
    std::stable_sort(members.begin(), members.end(), byName);
    KeepLastOfEachName(members);
    if (illFormed) {
        for (auto& member : members) member.first = Utf8Text::Repaired(member.first);
        std::stable_sort(members.begin(), members.end(), byName);
        KeepLastOfEachName(members);
    }
    std::vector<const MultiValueEntry*> ordered;
    ordered.reserve(members.size());
    for (const auto& member : members) ordered.push_back(member.second);
    return ordered;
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

std::string MultiSetGetWorker::ToNetworkFormat(bool isCommand) const {
    const bool omitting = OmitsValues(isCommand);
    std::string line = isCommand ? "" : "@";
    line += CommandName();
    line += ' ';
    // Written member by member as the JSON library writes the tree of path objects (names
    // in byte order, compact): one path object bare, several as an array, none as {}.
    const std::size_t rootStart = line.size();
    std::size_t items = 0;
    const auto beginItem = [&line, &items]() {
        if (items++ > 0) line += ',';
    };
    std::vector<const MultiValueEntry*> members;
    for (const auto& group : _values) {
        const std::string& parent = group.first;
        members.clear();
        for (const MultiValueEntry& entry : group.second) {
            const char* error = entry.Error();
            const char* format = entry.Format();
            const bool defaultFormat = format == nullptr || SameWord(format, "Default");
            // A value of the group's object, unless the entry travels as a path object of its own.
            if (error != nullptr || (defaultFormat && !omitting)) members.push_back(&entry);
            if (!omitting && (error != nullptr || defaultFormat)) continue;
            beginItem();
            line += '{';
            if (error != nullptr) {
                AppendMember(kError, error, line);
                line += ',';
            } else if (!defaultFormat) {
                AppendMember(kFormat, format, line);
                line += ',';
            }
            AppendMember(kPath, ModelPath::Join(parent, entry.Name()), line);
            if (error == nullptr && !defaultFormat && !omitting) {
                line += ",\"value\":";
                AppendEntryValue(entry, line);
            }
            line += '}';
        }
        if (members.empty()) continue;
        beginItem();
        line += '{';
        AppendMember(kPath, parent, line);
        line += ",\"value\":{";
        bool first = true;
        for (const MultiValueEntry* member : ValueMembers(members)) {
            if (!first) line += ',';
            first = false;
            const MultiValueEntry& entry = *member;
            JsonText::AppendString(entry.Name(), line);
            line += ':';
            if (const char* error = entry.Error()) {
                line += '{';
                AppendMember(kError, error, line);
                line += '}';
            } else {
                AppendEntryValue(entry, line);
            }
        }
        line += "}}";
    }
    if (items == 0) {
        line += "{}";
    } else if (items > 1) {
        line.insert(rootStart, 1, '[');
        line += ']';
    }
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
