#include "PlainJson.h"

#include <algorithm>

namespace Tarvinox {

namespace {

/// Room for the values of a typical parameter text, taken at once.
constexpr std::size_t kTypicalNodes = 8;
/// Up to this many members are sorted by insertion.
constexpr std::size_t kInsertionSortLimit = 16;

const char* SkipBlanks(const char* at, const char* end) {
    while (at != end && (*at == ' ' || *at == '\t' || *at == '\n' || *at == '\r')) ++at;
    return at;
}

/// A string without escapes or control characters at `at` (its opening quote): the
/// position after its closing quote, or null.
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

/// Orders the members of an object by name, keeping equal names in their order. An object
/// holds a handful of members, which an insertion sort in place orders without a buffer of
/// its own; a long one is sorted in n log n.
void SortByName(PlainJson::Node* begin, PlainJson::Node* end) {
    const auto byName = [](const PlainJson::Node& a, const PlainJson::Node& b) { return a.name < b.name; };
    if (static_cast<std::size_t>(end - begin) > kInsertionSortLimit) {
        std::stable_sort(begin, end, byName);
        return;
    }
    for (PlainJson::Node* next = begin + (begin != end ? 1 : 0); next < end; ++next) {
        const PlainJson::Node member = *next;
        PlainJson::Node* slot = next;
        for (; slot != begin && byName(member, slot[-1]); --slot) *slot = slot[-1];
        *slot = member;
    }
}

}  // namespace

bool PlainJson::Read(const std::string& text) {
    _nodes.clear();
    _pending.clear();
    _nodes.reserve(kTypicalNodes);
    _pending.reserve(kTypicalNodes);
    const std::size_t start = text.find_first_of("{[");
    Node root;
    if (start == std::string::npos || Value(text.data() + start, text.data() + text.size(), 0, root) == nullptr) {
        _nodes.clear();
        return false;
    }
    _nodes.push_back(root);
    return true;
}

const PlainJson::Node* PlainJson::Member(const Node& node, std::string_view name) const {
    if (node.kind != Object) return nullptr;
    // Members are few: a plain walk finds one.
    for (const Node* member = ChildrenBegin(node); member != ChildrenEnd(node); ++member) {
        if (member->name == name) return member;
    }
    return nullptr;
}

const char* PlainJson::Value(const char* at, const char* end, unsigned int depth, Node& out) {
    at = SkipBlanks(at, end);
    if (at == end) return nullptr;
    switch (*at) {
    case '"':
        out.kind = String;
        return PlainString(at, end, out.text);
    case 'n':
        out.kind = Null;
        return end - at >= 4 && std::string_view(at, 4) == "null" ? at + 4 : nullptr;
    case '{':
    case '[':
        return Container(at, end, depth + 1, out);
    default:
        return nullptr;
    }
}

const char* PlainJson::Container(const char* at, const char* end, unsigned int depth, Node& out) {
    if (depth > kMaxDepth) return nullptr;
    const bool object = *at == '{';
    const char close = object ? '}' : ']';
    out.kind = object ? Object : Array;
    // The children wait above those of the containers around this one, then move to the
    // tree together, after the blocks of their own children.
    const std::size_t base = _pending.size();
    at = SkipBlanks(at + 1, end);
    if (at != end && *at == close) {
        ++at;
    } else {
        for (;;) {
            Node child;
            if (object) {
                at = PlainString(at, end, child.name);
                if (at == nullptr) return nullptr;
                at = SkipBlanks(at, end);
                if (at == end || *at != ':') return nullptr;
                ++at;
            }
            at = Value(at, end, depth, child);
            if (at == nullptr) return nullptr;
            _pending.push_back(child);
            at = SkipBlanks(at, end);
            if (at == end) return nullptr;
            if (*at == close) {
                ++at;
                break;
            }
            if (*at != ',') return nullptr;
            at = SkipBlanks(at + 1, end);
        }
    }
    if (object) {
        // A name given twice keeps its last value; members are listed by name.
        Node* const first = _pending.data() + base;
        Node* const last = _pending.data() + _pending.size();
        SortByName(first, last);
        Node* kept = first;
        for (const Node* member = first; member != last; ++member) {
            if (member + 1 != last && member[1].name == member->name) continue;
            *kept++ = *member;
        }
        _pending.resize(static_cast<std::size_t>(kept - _pending.data()));
    }
    out.first = _nodes.size();
    out.count = _pending.size() - base;
    _nodes.insert(_nodes.end(), _pending.begin() + static_cast<std::ptrdiff_t>(base), _pending.end());
    _pending.resize(base);
    return at;
}

}  // namespace Tarvinox
