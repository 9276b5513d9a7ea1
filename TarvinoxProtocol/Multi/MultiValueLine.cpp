#include "MultiValueLine.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "JsonText.h"
#include "ModelPath.h"
#include "SameWord.h"
#include "Utf8Text.h"

namespace Tarvinox {

namespace {

const char* const kMultiValueLinePath = "path";
const char* const kMultiValueLineFormat = "format";
const char* const kMultiValueLineError = "error";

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

const char* const kNull = "null";

/// Whether the entry's value travels as null: it has none, or it is an empty list.
bool TravelsAsNull(const MultiValueLine::Entry& entry) {
    return entry.value == nullptr || (entry.isFlags && *entry.value == '\0');
}

/// Calls `visit` with each comma-separated piece of a list (its start and length).
template <class Visit>
void ForEachPiece(const char* list, Visit visit) {
    for (const char* piece = list;;) {
        const char* comma = std::strchr(piece, ',');
        const std::size_t length = comma != nullptr ? static_cast<std::size_t>(comma - piece) : std::strlen(piece);
        visit(piece, length);
        if (comma == nullptr) return;
        piece = comma + 1;
    }
}

/// An entry's value as it travels: a string, an array of the pieces of a list (null for
/// an empty one), or null when it has none.
void AppendEntryValue(const MultiValueLine::Entry& entry, std::string& line) {
    if (TravelsAsNull(entry)) {
        line += kNull;
        return;
    }
    if (!entry.isFlags) {
        JsonText::AppendString(entry.value, std::strlen(entry.value), line);
        return;
    }
    line += '[';
    bool first = true;
    ForEachPiece(entry.value, [&line, &first](const char* piece, std::size_t length) {
        if (!first) line += ',';
        first = false;
        JsonText::AppendString(piece, length, line);
    });
    line += ']';
}

/// How many characters AppendEntryValue appends for the entry.
std::size_t EntryValueSize(const MultiValueLine::Entry& entry) {
    if (TravelsAsNull(entry)) return std::strlen(kNull);
    if (!entry.isFlags) return JsonText::StringSize(entry.value, std::strlen(entry.value));
    // The brackets, and a comma before each piece but the first.
    std::size_t size = 1;
    ForEachPiece(entry.value, [&size](const char* piece, std::size_t length) {
        size += 1 + JsonText::StringSize(piece, length);
    });
    return size;
}

/// Keeps, of the members with one name (next to each other), the last one given.
template <class Member, class Name>
void KeepLastOfEachName(std::vector<Member>& members, Name name) {
    std::size_t kept = 0;
    for (std::size_t i = 0; i < members.size(); ++i) {
        if (i + 1 < members.size() && name(members[i + 1]) == name(members[i])) continue;
        if (kept != i) members[kept] = std::move(members[i]);
        ++kept;
    }
    members.resize(kept);
}

/// Puts the members of a path's value object in the order the JSON library writes them:
/// by name, the last entry given for a name. The library repairs ill-formed UTF-8 in a
/// tree of such an object: names that change are put in order again, and two that become
/// one keep the value of the later in the first order.
void OrderValueMembers(std::vector<MultiValueLine::Entry>& entries) {
    using Entry = MultiValueLine::Entry;
    const bool illFormed = std::any_of(entries.begin(), entries.end(), [](const Entry& entry) {
        return !Utf8Text::IsValid(entry.name->data(), entry.name->size());
    });
    if (!illFormed) {
        if (entries.size() < 2) return;
        const auto name = [](const Entry& entry) -> const std::string& { return *entry.name; };
        std::stable_sort(entries.begin(), entries.end(),
                         [&name](const Entry& a, const Entry& b) { return name(a) < name(b); });
        KeepLastOfEachName(entries, name);
        return;
    }
    std::vector<std::pair<std::string, Entry>> members;
    members.reserve(entries.size());
    for (const Entry& entry : entries) members.emplace_back(*entry.name, entry);
    const auto byName = [](const auto& a, const auto& b) { return a.first < b.first; };
    const auto name = [](const auto& member) -> const std::string& { return member.first; };
    std::stable_sort(members.begin(), members.end(), byName);
    KeepLastOfEachName(members, name);
    for (auto& member : members) member.first = Utf8Text::Repaired(member.first);
    std::stable_sort(members.begin(), members.end(), byName);
    KeepLastOfEachName(members, name);
    entries.clear();
    for (const auto& member : members) entries.push_back(member.second);
}

}  // namespace

MultiValueLine::MultiValueLine(const char* word, bool isReply, bool omitting, std::size_t limit)
    : _omitting(omitting), _limit(limit) {
    if (isReply) _line += '@';
    _line += word;
    _line += ' ';
    _rootStart = _line.size();
}

void MultiValueLine::BeginItem() {
    if (_items++ > 0) _line += ',';
}

bool MultiValueLine::AppendValue(const Entry& entry) {
    // Weighed before it is written: a value may be a megabyte, and written six times over.
    if (_line.size() > _limit || EntryValueSize(entry) > _limit - _line.size()) {
        _over = true;
        return false;
    }
    AppendEntryValue(entry, _line);
    return true;
}

bool MultiValueLine::WithinLimit() {
    if (_line.size() > _limit) _over = true;
    return !_over;
}

void MultiValueLine::AddGroup(const std::string& parent, std::vector<Entry>& entries) {
    if (_over) return;
    // The value members are kept at the front of `entries`, in their order, as they are met.
    std::size_t members = 0;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const Entry& entry = entries[i];
        const bool defaultFormat = entry.format == nullptr || SameWord(entry.format, "Default");
        // A value of the group's object, unless the entry travels as a path object of its own.
        if (entry.error != nullptr || (defaultFormat && !_omitting)) entries[members++] = entry;
        if (!_omitting && (entry.error != nullptr || defaultFormat)) continue;
        BeginItem();
        _line += '{';
        if (entry.error != nullptr) {
            AppendMember(kMultiValueLineError, entry.error, _line);
            _line += ',';
        } else if (!defaultFormat) {
            AppendMember(kMultiValueLineFormat, entry.format, _line);
            _line += ',';
        }
        AppendMember(kMultiValueLinePath, ModelPath::Join(parent, *entry.name), _line);
        if (entry.error == nullptr && !defaultFormat && !_omitting) {
            _line += ",\"value\":";
            if (!AppendValue(entry)) return;
        }
        _line += '}';
        if (!WithinLimit()) return;
    }
    entries.resize(members);
    if (entries.empty()) return;
    BeginItem();
    _line += '{';
    AppendMember(kMultiValueLinePath, parent, _line);
    _line += ",\"value\":{";
    OrderValueMembers(entries);
    bool first = true;
    for (const Entry& member : entries) {
        if (!first) _line += ',';
        first = false;
        JsonText::AppendString(*member.name, _line);
        _line += ':';
        if (member.error != nullptr) {
            _line += '{';
            AppendMember(kMultiValueLineError, member.error, _line);
            _line += '}';
        } else if (!AppendValue(member)) {
            return;
        }
        if (!WithinLimit()) return;
    }
    _line += "}}";
    WithinLimit();
}

std::string MultiValueLine::Finish() {
    if (_items == 0) {
        _line += "{}";
    } else if (_items > 1) {
        _line.insert(_rootStart, 1, '[');
        _line += ']';
    }
    // The brackets of several path objects may take the line past the limit too.
    WithinLimit();
    return std::move(_line);
}

}  // namespace Tarvinox
