#pragma once

#include "IParser.h"

namespace Tarvinox {

/// Keeps the first word, everything after it as one word, and the last word again: a line
/// of three or more words gives exactly three. Shorter lines split by the plain rule.
class ErrorParser : public IParser {
public:
    void ParseLine(const std::string& line, std::vector<std::string>& words, int maxWords) override;
    char SpecialChar() const override { return 0; }
    char Separator() const override { return ' '; }
};

}  // namespace Tarvinox
