#pragma once

#include "VarArgsMessage.h"

namespace lineserver {

/// "echo" or "throw": any number of values "p0", "p1", .... The line server answers
/// "echo" with the same values, and its handler of "throw" always throws. Converted
/// JSON-RPC requests ("echo a b") reach it as positional words.
class EchoMessage : public Tarvinox::VarArgsMessage {
public:
    static const char* const kEchoWord;   ///< "echo"
    static const char* const kThrowWord;  ///< "throw"

    /// `word` is one of the two words above (a static text).
    explicit EchoMessage(const char* word);

    const char* CommandName() const override { return _word; }
    Tarvinox::Message* NewInstance() const override { return new EchoMessage(_word); }

private:
    const char* _word;
};

}  // namespace lineserver

Tarvinox::Message* CreateEchoMessage();
Tarvinox::Message* CreateThrowMessage();
