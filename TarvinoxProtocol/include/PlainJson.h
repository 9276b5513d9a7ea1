#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Tarvinox {

/// Reads the common parameter text of a line, JSON made only of objects, arrays, null and
/// plain strings (no escape sequences, no control characters), into a tree that points
/// into the text, without a JSON library tree. It reads what it accepts as the JSON library
/// does: an object lists each name once, with its last value, in byte order of the names.
/// Anything else (a number, true or false, an escape, a comment, a fault, nesting deeper
/// than kMaxDepth) is left to the JSON library: Read then returns false.
class PlainJson {
public:
    static constexpr unsigned int kMaxDepth = 64;

    enum Kind : std::uint8_t { Null, String, Object, Array };

    /// One value; an object's members carry their names.
    struct Node {
        Kind kind = Null;
        std::string_view name;  ///< the member name, for a member of an object
        std::string_view text;  ///< a string's characters
        std::size_t first = 0;  ///< an object's or array's first child in Children order
        std::size_t count = 0;  ///< an object's or array's children
    };

    /// Reads the value that starts at the first "{" or "[" of `text` (so a whole line is
    /// accepted too); what follows it is not looked at, as the JSON library does not.
    /// False, with the tree empty, when the text is not plain. `text` must outlive the tree.
    bool Read(const std::string& text);

    const Node& Root() const { return _nodes.back(); }
    /// The members of an object or the elements of an array.
    const Node* ChildrenBegin(const Node& node) const { return _nodes.data() + node.first; }
    const Node* ChildrenEnd(const Node& node) const { return _nodes.data() + node.first + node.count; }
    /// The member `name` of an object; null when it has none, or `node` is no object.
    const Node* Member(const Node& node, std::string_view name) const;

private:
    /// Reads one value at `at` into `out` (children appended to _nodes); the position
    /// after it, or null.
    const char* Value(const char* at, const char* end, unsigned int depth, Node& out);
    const char* Container(const char* at, const char* end, unsigned int depth, Node& out);

    std::vector<Node> _nodes;    ///< children blocks, then the root last
    std::vector<Node> _pending;  ///< children of the containers being read, innermost last
};

}  // namespace Tarvinox
