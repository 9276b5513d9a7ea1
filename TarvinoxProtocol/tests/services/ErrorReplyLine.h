#pragma once

#include <string>

namespace servicetest {

/// The line of the Error reply to `line`, with `error` as its quoted text.
inline std::string ErrorReply(const std::string& error, const std::string& line) {
    std::string original;
    for (char c : line) {
        if (c == '"' || c == '\\') original += '\\';
        original += c;
    }
    return "@Error {\"ErrorMessage\":\"\\\"" + error + "\\\"\",\"OriginalMessage\":\"" + original + "\"}\n";
}

}  // namespace servicetest
