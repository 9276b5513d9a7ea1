#pragma once

#include "IConnectionContextOwner.h"
#include "IParser.h"

namespace Tarvinox {

/// Splits a received line taken from its connection's parse state: the command word, then
/// one word per element of a top-level array of strings and numbers, or else the whole
/// JSON value as one word.
class TarvinoxParser : public IParser {
public:
    TarvinoxParser(IConnectionContextOwner* owner, void* connection) : _owner(owner), _connection(connection) {}

    /// Replaces `words`; `line` and `maxWords` are not used. No words when the connection
    /// has no line parse state.
    void ParseLine(const std::string& line, std::vector<std::string>& words, int maxWords) override;
    char SpecialChar() const override { return '/'; }
    char Separator() const override { return ' '; }

private:
    IConnectionContextOwner* _owner;  ///< not owned
    void* _connection;
};

}  // namespace Tarvinox
