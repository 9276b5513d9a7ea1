#pragma once

#include <istream>
#include <ostream>

/// The sample's operator console: it prompts with ":" and knows one line, "exit".
class SampleConsole {
public:
    /// The line that ends the program.
    static const char* const kExitLine;  ///< "exit"

    /// Prompts and reads lines from `in` until one is exactly kExitLine (true) or the input
    /// ends (false). Every other line only prompts again.
    static bool ReadUntilExit(std::istream& in, std::ostream& out);
};
