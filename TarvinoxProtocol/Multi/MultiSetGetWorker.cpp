#include "MultiSetGetWorker.h"

#include <cstring>
#include <utility>
#include <vector>

#include "HoldsNul.h"
#include "JsonText.h"
#include "JsonValidate.h"
#include "LowerCase.h"
#include "LineRefused.h"
#include "MultiValueLine.h"
#include "PathPieces.h"
#include "PlainJson.h"
#include "ProtocolAssert.h"
#include "SameWord.h"

namespace Tarvinox {

namespace {

const char* const kMultiSetGetWorkerUnit = "TarvinoxProtocol/MultiSetGetWorker";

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

/// A value of a parameter text as the JSON library's tree holds it.
class TreeNode {
public:
    explicit TreeNode(const Json::Value& value) : _value(value) {}

    bool IsObject() const { return _value.isObject(); }
    bool IsArray() const { return _value.isArray(); }
    bool IsNull() const { return _value.isNull(); }
    bool IsString() const { return _value.isString(); }
    bool IsScalar() const { return JsonText::IsScalar(_value); }
    /// The members of an object, the elements of an array.
    std::size_t Size() const { return _value.size(); }
    /// A member of an object (null when absent).
    TreeNode Member(const char* name) const { return TreeNode(_value[name]); }
    /// A scalar as a C text: a string's own characters, read in place (a value may be a
    /// megabyte: it is copied once, into its entry); any other scalar's text form through
    /// `scratch`.
    const char* Text(std::string& scratch) const {
        if (_value.isString()) return _value.asCString();
        scratch = _value.asString();
        return scratch.c_str();
    }
    /// A scalar's whole text form (null gives the empty text).
    void AppendText(std::string& text) const { text += _value.asString(); }
    /// Whether a string holds a NUL, or an object a member name that does.
    bool HoldsNulText() const {
        if (_value.isString()) return HoldsNul(_value.asString());
        if (!_value.isObject()) return false;
        for (auto child = _value.begin(); child != _value.end(); ++child) {
            if (HoldsNul(child.name())) return true;
        }
        return false;
    }
    /// Calls `visit(name, member)` for each member of an object (name as a C text) or
    /// `visit("", element)` for each element of an array, while it returns true.
    template <class Visit>
    bool ForEachChild(Visit visit) const {
        for (auto child = _value.begin(); child != _value.end(); ++child) {
            const std::string name = _value.isObject() ? child.name() : std::string();
            if (!visit(name.c_str(), TreeNode(*child))) return false;
        }
        return true;
    }

private:
    const Json::Value& _value;
};

/// A value of a parameter text as PlainJson read it: the same operations as TreeNode.
class PlainNode {
public:
    PlainNode(const PlainJson& tree, const PlainJson::Node* node) : _tree(tree), _node(node) {}

    bool IsObject() const { return Kind() == PlainJson::Object; }
    bool IsArray() const { return Kind() == PlainJson::Array; }
    bool IsNull() const { return Kind() == PlainJson::Null; }
    bool IsString() const { return Kind() == PlainJson::String; }
    bool IsScalar() const { return IsNull() || IsString(); }
    std::size_t Size() const { return _node != nullptr ? _node->count : 0; }
    PlainNode Member(const char* name) const {
        return PlainNode(_tree, _node != nullptr ? _tree.Member(*_node, name) : nullptr);
    }
    const char* Text(std::string& scratch) const {
        scratch.clear();
        AppendText(scratch);
        return scratch.c_str();
    }
    void AppendText(std::string& text) const {
        if (IsString()) text.append(_node->text);
    }
    /// The plain reader takes no escapes or control characters: never a NUL.
    bool HoldsNulText() const { return false; }
    template <class Visit>
    bool ForEachChild(Visit visit) const {
        if (_node == nullptr) return true;
        std::string name;
        for (const PlainJson::Node* child = _tree.ChildrenBegin(*_node); child != _tree.ChildrenEnd(*_node); ++child) {
            name.assign(child->name);
            if (!visit(name.c_str(), PlainNode(_tree, child))) return false;
        }
        return true;
    }

private:
    /// An absent member reads as null.
    PlainJson::Kind Kind() const { return _node != nullptr ? _node->kind : PlainJson::Null; }

    const PlainJson& _tree;
    const PlainJson::Node* _node;
};

/// The parameter text of a member as a C text (Node::Text): null when the member is null
/// or absent. False when it has no text form.
template <class Node>
bool MemberText(const Node& member, std::string& scratch, const char*& text) {
    text = nullptr;
    if (member.IsNull()) return true;
    if (!member.IsScalar()) return false;
    text = member.Text(scratch);
    return true;
}

/// The text forms of an array's elements joined with ","; false (with `csv` left alone)
/// when it is no array or an element is itself an array or object.
template <class Node>
bool ArrayText(const Node& array, std::string& csv) {
    if (!array.IsArray()) return false;
    std::string joined;
    bool first = true;
    const bool scalar = array.ForEachChild([&joined, &first](const char*, const Node& element) {
        if (!element.IsScalar()) return false;
        if (!first) joined += ',';
        first = false;
        element.AppendText(joined);
        return true;
    });
    if (!scalar) return false;
    csv = joined;
    return true;
}

/// The values a path object names: each member of an object value, else one.
template <class Node>
std::size_t PathObjectValues(const Node& object) {
    if (!object.IsObject()) return 1;
    const Node value = object.Member(kValue);
    return value.IsObject() ? value.Size() : 1;
}

/// The values a parameter text names, counted before any entry is made.
template <class Node>
std::size_t ValueCount(const Node& root) {
    if (!root.IsArray()) return PathObjectValues(root);
    std::size_t count = 0;
    root.ForEachChild([&count](const char*, const Node& object) {
        count += PathObjectValues(object);
        return true;
    });
    return count;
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

/// A path object's "path" split into its object path and parameter name ("/a/b" gives "/a"
/// and "b"; "/a" gives "/" and "a"; "/" gives an empty name).
PathPieces SplitPath(const std::string& path) {
    PathPieces parts = PathPieces::Split(path);
    if (parts.parent.empty()) parts.parent = "/";
    return parts;
}

/// Adds the entry a path object names by its path alone.
void AddPathEntry(MultiSetGetWorker& worker, const std::string& path, const PathPieces& parts, const char* value,
                  const char* format, const char* error, bool isFlags) {
    if (parts.name.empty()) {
        // Only a subscription command names a whole object: the path is the object path.
        worker.AddValue(path.c_str(), path.c_str(), "", value, format, error, false);
        return;
    }
    worker.AddValue(path.c_str(), parts.parent.c_str(), parts.name.c_str(), value, format, error, isFlags);
}

}  // namespace

const char* const MultiSetGetWorker::kTooManyValues = "Too many values.";

MultiSetGetWorker::MultiSetGetWorker(bool decimate) : FixedOrderMessage(kParameterNames), _decimate(decimate) {}

Message* MultiSetGetWorker::NewInstance() const {
    return Factory();
}

void MultiSetGetWorker::AddValue(const char* path, const char* parent, const char* name, const char* value,
                                 const char* format, const char* error, bool isFlags) {
    PELSTROM_ASSERT(parent != nullptr, kMultiSetGetWorkerUnit, "(parent) != NULL");
    PELSTROM_ASSERT(name != nullptr, kMultiSetGetWorkerUnit, "(name) != NULL");
    _values[parent].emplace_back(path, name, value, Given(format), Given(error), isFlags);
}

void MultiSetGetWorker::AddValue(const char* path, const char* value, const char* format, const char* error,
                                 bool isFlags) {
    PELSTROM_ASSERT(path != nullptr, kMultiSetGetWorkerUnit, "(path) != NULL");
    if (std::string(path) == "/") {
        AddValue(path, "/", "", value, format, error, isFlags);
        return;
    }
    const PathPieces split = PathPieces::Split(path);
    AddValue(path, split.parent.c_str(), split.name.c_str(), value, format, error, isFlags);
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
    return ArrayText(TreeNode(array), csv);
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

std::string MultiSetGetWorker::StructureKey() const {
    std::string key = LowerCase(CommandName());
    for (const auto& group : _values) {
        key += '\n';
        key += group.first;
        for (const MultiValueEntry& entry : group.second) {
            key += '\t' + LowerCase(entry.Name()) + '\v';
            if (entry.Format() != nullptr) key += LowerCase(entry.Format());
        }
    }
    return key;
}

bool MultiSetGetWorker::OmitsValues(bool isCommand) const {
    const char* word = CommandName();
    if (SameWord(word, "unsubscribe")) return true;
    return isCommand && (SameWord(word, "get") || SameWord(word, "subscribe"));
}

std::string MultiSetGetWorker::ToNetworkFormat(bool isCommand) const {
    std::string line;
    WriteLine(isCommand, std::string::npos, line);
    return line;
}

bool MultiSetGetWorker::WriteLine(bool isCommand, std::size_t limit, std::string& text) const {
    MultiValueLine line(CommandName(), !isCommand, OmitsValues(isCommand), limit);
    std::vector<MultiValueLine::Entry> entries;
    for (const auto& group : _values) {
        entries.clear();
        for (const MultiValueEntry& entry : group.second) {
            entries.push_back({&entry.Name(), entry.Value(), entry.Format(), entry.Error(), entry.IsFlags()});
        }
        line.AddGroup(group.first, entries);
        if (line.Over()) return false;
    }
    std::string written = line.Finish();
    if (line.Over()) return false;
    text = std::move(written);
    return true;
}

bool MultiSetGetWorker::FromNetworkFormat(bool isCommand, const std::string& text, std::string& error) {
    // Counted before anything is built: one line may not cost more than this many entries.
    if (TooManyPathObjects(text)) throw LineRefused(kTooManyValues);
    const char* word = CommandName();
    const bool namesOnly = isCommand && (SameWord(word, "subscribe") || SameWord(word, "unsubscribe"));
    // The common text, plain strings only, is read without the JSON library's tree.
    PlainJson plain;
    if (plain.Read(text)) return ReadRoot(PlainNode(plain, &plain.Root()), namesOnly, error);
    Json::Value root;
    if (!ParseJson(text, root, error)) return false;
    return ReadRoot(TreeNode(root), namesOnly, error);
}

bool MultiSetGetWorker::ReadObjectParameters(const Json::Value& object, bool namesOnly, std::string& error) {
    return ReadPathObject(TreeNode(object), namesOnly, error);
}

template <class Node>
bool MultiSetGetWorker::ReadRoot(const Node& root, bool namesOnly, std::string& error) {
    if (ValueCount(root) > kMaxValues) throw LineRefused(kTooManyValues);
    if (root.IsArray()) {
        return root.ForEachChild([this, namesOnly, &error](const char*, const Node& object) {
            if (!object.IsObject()) {
                error = kArrayOfObjects;
                return false;
            }
            return ReadPathObject(object, namesOnly, error);
        });
    }
    if (!root.IsObject()) {
        error = kNoPathObject;
        return false;
    }
    // The line of a message without entries.
    if (root.Size() == 0) return true;
    return ReadPathObject(root, namesOnly, error);
}

template <class Node>
bool MultiSetGetWorker::ReadPathObject(const Node& object, bool namesOnly, std::string& error) {
    // Entries are C texts: a path or name cut at a NUL would name another one, so a path
    // holding one counts as none, and a name as none.
    if (!object.IsObject() || !object.Member(kPath).IsString() || object.Member(kPath).HoldsNulText()) {
        error = kNoPath;
        return false;
    }
    std::string scratch;
    const std::string path = object.Member(kPath).Text(scratch);
    const Node value = object.Member(kValue);
    if (value.IsObject() && value.HoldsNulText()) {
        error = kNoName;
        return false;
    }

    if (value.IsObject()) {
        return value.ForEachChild([this, &path, namesOnly, &error](const char* name, const Node& member) {
            std::string text;
            if (member.IsObject()) {
                const char* errorGiven = nullptr;
                if (!MemberText(member.Member(kError), text, errorGiven)) {
                    error = kTextMembers;
                    return false;
                }
                AddValue(path.c_str(), path.c_str(), name, nullptr, nullptr, errorGiven, false);
                EntryList& entries = _values[path];
                if (!entries.empty()) entries.back().SetHoldsObject();
            } else if (namesOnly || member.IsNull()) {
                AddValue(path.c_str(), path.c_str(), name, nullptr, nullptr, nullptr, false);
            } else if (member.IsArray()) {
                if (!ArrayText(member, text)) {
                    error = kArrayValues;
                    return false;
                }
                AddValue(path.c_str(), path.c_str(), name, text.c_str(), nullptr, nullptr, true);
            } else {
                AddValue(path.c_str(), path.c_str(), name, member.Text(text), nullptr, nullptr, false);
            }
            return true;
        });
    }

    const PathPieces parts = SplitPath(path);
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
    if (!namesOnly && value.IsArray()) {
        if (!ArrayText(value, valueText)) {
            error = kArrayValues;
            return false;
        }
        valueGiven = valueText.c_str();
        isFlags = true;
    } else if (!namesOnly) {
        MemberText(value, valueText, valueGiven);
    }
    if (!MemberText(object.Member(kFormat), formatText, formatGiven) ||
        !MemberText(object.Member(kError), errorText, errorGiven)) {
        error = kTextMembers;
        return false;
    }
    AddPathEntry(*this, path, parts, valueGiven, formatGiven, errorGiven, isFlags);
    return true;
}

}  // namespace Tarvinox
