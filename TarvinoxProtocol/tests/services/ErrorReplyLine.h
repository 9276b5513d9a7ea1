#pragma once

#include <string>

namespace servicetest {

/// The Error reply to `line`, with `error` as its quoted text, without its line feed.
inline std::string ErrorReplyText(const std::string& error, const std::string& line) {
    std::string original;
    for (char c : line) {
        if (c == '"' || c == '\\') original += '\\';
        original += c;
    }
    return "@Error {\"ErrorMessage\":\"\\\"" + error + "\\\"\",\"OriginalMessage\":\"" + original + "\"}";
}

/// The line of the Error reply to `line`, with `error` as its quoted text.
inline std::string ErrorReply(const std::string& error, const std::string& line) {
    return ErrorReplyText(error, line) + "\n";
}

}  // namespace servicetest
