/*
 * Turns words into protocol text: the first stays bare, later ones are quoted and listed between
 * brackets.
 */
#include "Formatter.h"

namespace Tarvinox {

// The buffer needs room for four characters, terminator included.
void Formatter::MakeWrapChars(char* out) const {
    if (_parser.SpecialChar() == 0) {
        out[0] = '\0';
        return;
    }
    out[0] = _parser.Separator();
    out[1] = '"';
    out[2] = '\\';
    out[3] = '\0';
}

std::string Formatter::WrapParam(const std::string& word) const {
    std::string wrapped;
    wrapped.reserve(word.size() + 2);
    wrapped += '"';
    for (const char c : word) {
        // Without the backslash, an inner quote would end the word when the text is parsed.
        if (c == '"' || c == '\\') wrapped += '\\';
        wrapped += c;
    }
    wrapped += '"';
    return wrapped;
}

// The words A, b, c become A [ "b" , "c" ] followed by a blank.
std::string Formatter::WrapAndSeparateParams(const std::vector<std::string>& words) const {
    std::string text;
    for (size_t i = 0; i < words.size(); ++i) {
        if (i == 0) {
            text += words[0];
            continue;
        }
        text += i == 1 ? " [ " : " , ";
        text += WrapParam(words[i]);
    }
    text += " ] ";
    return text;
}

}  // namespace Tarvinox
