/*
 * Applies the backspaces in a command line during preprocessing.
 */
#include "CommandLineParser.h"

namespace Tarvinox {

std::string CommandLineParser::PreprocessingHook(const std::string& line) const {
    return ProcessBackspace(line);
}

// Each backspace removes one byte, not one multibyte character, and does nothing when no output is
// left: "ab\b\b\bc" gives "c".
std::string CommandLineParser::ProcessBackspace(const std::string& line) {
    std::string out;
    out.reserve(line.size());
    for (const char c : line) {
        if (c == '\b') {
            if (!out.empty()) out.pop_back();
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace Tarvinox
