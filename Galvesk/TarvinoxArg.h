#pragma once

#include <string>

/// Collects the value of one command-line option while the words are read.
class TarvinoxArg {
public:
    /// No option pending.
    static constexpr unsigned int kNone = 0;

    /// Empties the text and clears the quote flag and the pending type.
    void Reset();
    /// Clears the pending type and the quote flag; the text stays.
    void Init();
    /// Adds `word` to the text, one blank after the words already there.
    void Append(const std::string& word);

    unsigned int _type = kNone;  ///< the option whose value is being collected
    bool _quoted = false;        ///< inside a value opened by a double quote
    std::string _text;           ///< the collected words
};
