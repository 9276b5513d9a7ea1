#pragma once

#include <string>
#include <vector>

#include "IParser.h"

namespace Tarvinox {

/// Writes words in the old quoted-word form under the characters of one parser.
class Formatter {
public:
    explicit Formatter(IParser& parser) : _parser(parser) {}

    /// Writes into `out` (room for 4 characters) the characters that need quoting: the
    /// parser's separator, a double quote and a backslash; nothing when the parser has no
    /// special character. NUL-terminated.
    void MakeWrapChars(char* out) const;
    /// The word in double quotes, with a backslash before every double quote and backslash.
    std::string WrapParam(const std::string& word) const;
    /// The first word as it is, then " [ " before the second, " , " before each later one,
    /// each wrapped, and a closing " ] ": `cmd [ "a" , "b" ] `, or `cmd ] ` for one word.
    std::string WrapAndSeparateParams(const std::vector<std::string>& words) const;

private:
    IParser& _parser;
};

}  // namespace Tarvinox
