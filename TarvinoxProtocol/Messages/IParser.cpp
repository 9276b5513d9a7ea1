/*
 * Splits a line into words in one pass over its characters; backslashes and quotes keep a
 * separator inside a word, and a hook can rewrite the line beforehand.
 */
#include "IParser.h"

#include <cctype>

namespace Tarvinox {

namespace {

bool IsWhiteSpace(char c) {
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

}  // namespace

void IParser::ParseLine(const std::string& line, std::vector<std::string>& words, int maxWords) {
    const std::string text = WantsPreprocessing() ? PreprocessingHook(line) : line;
    const char separator = Separator();
    std::string word;
    bool atWordStart = true;
    bool escaped = false;
    bool quoted = false;
    for (const char c : text) {
        // Past the limit the rest stays raw, quotes and backslashes included, as one final word:
        // with a blank separator and maxWords 1, a b c gives a and b c.
        if (maxWords != -1 && words.size() >= static_cast<size_t>(maxWords)) {
            word += c;
            continue;
        }
        if (atWordStart) {
            // Runs before the separator test, so repeated blank separators add no empty words.
            if (IsWhiteSpace(c)) continue;
            atWordStart = false;
        }
        if (escaped) {
            word += c;
            escaped = false;
        } else if (c == '\\') {
            escaped = true;
        } else if (!quoted) {
            if (c == '"') {
                quoted = true;
            } else if (c == separator) {
                words.push_back(word);
                word.clear();
                atWordStart = true;
            } else {
                word += c;
            }
        } else if (c == '"') {
            quoted = false;
        } else {
            word += c;
        }
    }
    // Pushed even when empty: an empty line yields one empty word.
    words.push_back(word);
    // Trims words the caller already had in the vector too, and trailing blanks that were quoted.
    for (std::string& w : words) {
        size_t end = w.size();
        while (end > 0 && IsWhiteSpace(w[end - 1])) --end;
        w.erase(end);
    }
}

bool IParser::WantsPreprocessing() const {
    return false;
}

std::string IParser::PreprocessingHook(const std::string& line) const {
    return line;
}

}  // namespace Tarvinox
