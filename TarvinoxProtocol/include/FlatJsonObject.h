#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace Tarvinox {

/// Reads the common parameter object of a line, an object whose members are all plain
/// strings, straight from its text, without building a JSON tree. Anything else (a member
/// that is a number, literal, array or object, an escape sequence, a comment, a fault) is
/// left to the JSON library: Read then returns false.
class FlatJsonObject {
public:
    struct Member {
        std::string_view name;
        std::string_view value;
    };

    /// Reads the object that begins at `begin` (a "{"); what follows its "}" is not looked
    /// at, as the JSON library does not. On success `members` holds each name once with its
    /// last value, in the byte order of the names: the order the JSON library lists them.
    static bool Read(const char* begin, const char* end, std::vector<Member>& members);
    /// Read of the parameter text of a line: the JSON value starts at its first "{" or "[".
    static bool ReadParameters(const std::string& text, std::vector<Member>& members);
};

}  // namespace Tarvinox
