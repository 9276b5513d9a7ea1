#include "FlatJsonObject.h"

#include <algorithm>

namespace Tarvinox {

namespace {

/// Up to this many members are sorted by insertion.
constexpr std::size_t kInsertionSortLimit = 16;

const char* SkipBlanks(const char* at, const char* end) {
    while (at != end && (*at == ' ' || *at == '\t' || *at == '\n' || *at == '\r')) ++at;
    return at;
}

/// Reads a string without escapes or control characters at `at` (its opening quote).
/// Returns the position after its closing quote, or nullptr.
const char* PlainString(const char* at, const char* end, std::string_view& text) {
    if (at == end || *at != '"') return nullptr;
    const char* const start = ++at;
    while (at != end && *at != '"') {
        if (*at == '\\' || static_cast<unsigned char>(*at) < 0x20) return nullptr;
        ++at;
    }
    if (at == end) return nullptr;
    text = std::string_view(start, static_cast<std::size_t>(at - start));
    return at + 1;
}

}  // namespace

bool FlatJsonObject::Read(const char* begin, const char* end, std::vector<Member>& members) {
    members.clear();
    const char* at = begin;
    if (at == end || *at != '{') return false;
    at = SkipBlanks(at + 1, end);
    if (at != end && *at == '}') return true;
    for (;;) {
        Member member;
        at = PlainString(at, end, member.name);
        if (at == nullptr) return false;
        at = SkipBlanks(at, end);
        if (at == end || *at != ':') return false;
        at = PlainString(SkipBlanks(at + 1, end), end, member.value);
        if (at == nullptr) return false;
        members.push_back(member);
        at = SkipBlanks(at, end);
        if (at == end) return false;
        if (*at == '}') break;
        if (*at != ',') return false;
        at = SkipBlanks(at + 1, end);
    }
    // A name given twice keeps its last value, and members are listed by name. Either
    // sort keeps equal names in their order; a parameter object holds a handful of
    // members, which an insertion sort in place orders without a buffer of its own.
    if (members.size() > kInsertionSortLimit) {
        std::stable_sort(members.begin(), members.end(),
                         [](const Member& a, const Member& b) { return a.name < b.name; });
    } else {
        for (std::size_t i = 1; i < members.size(); ++i) {
            const Member member = members[i];
            std::size_t slot = i;
            for (; slot > 0 && member.name < members[slot - 1].name; --slot) members[slot] = members[slot - 1];
            members[slot] = member;
        }
    }
    std::size_t kept = 0;
    for (std::size_t i = 0; i < members.size(); ++i) {
        if (kept > 0 && members[kept - 1].name == members[i].name) {
            members[kept - 1].value = members[i].value;
        } else {
            members[kept++] = members[i];
        }
    }
    members.resize(kept);
    return true;
}

bool FlatJsonObject::ReadParameters(const std::string& text, std::vector<Member>& members) {
    const std::size_t start = text.find_first_of("{[");
    return start != std::string::npos && Read(text.data() + start, text.data() + text.size(), members);
}

}  // namespace Tarvinox
