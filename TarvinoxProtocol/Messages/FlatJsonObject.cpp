#include "FlatJsonObject.h"

#include <algorithm>

namespace Tarvinox {

namespace {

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
    if (members.size() > 1) {
        // A name given twice keeps its last value, and members are listed by name.
        std::stable_sort(members.begin(), members.end(),
                         [](const Member& a, const Member& b) { return a.name < b.name; });
        auto last = members.begin();
        for (auto it = members.begin() + 1; it != members.end(); ++it) {
            if (it->name == last->name) {
                last->value = it->value;
            } else {
                *++last = *it;
            }
        }
        members.erase(last + 1, members.end());
    }
    return true;
}

}  // namespace Tarvinox
