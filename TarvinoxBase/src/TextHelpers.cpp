/*
 * Trims and splits C strings inside the caller's buffer. Both tokenisers share Tokenise, which
 * ends a token by overwriting its stop character and keeps its place in the caller's next pointer,
 * so separate scans do not disturb each other.
 */
#include "TextHelpers.h"

#include <cstring>

namespace {

bool InSet(const char* set, char c) {
    return set != nullptr && c != '\0' && std::strchr(set, c) != nullptr;
}

char* Tokenise(char* text, const char* skip, const char* stop, char** next, bool quotes) {
    if (next != nullptr) {
        // A null text resumes the scan. Clearing the saved place means the call after the last
        // token returns null.
        if (text == nullptr) text = *next;
        *next = nullptr;
    }
    if (text == nullptr) return nullptr;
    if (skip == nullptr && stop == nullptr) return text;
    if (*text == '\0') return nullptr;

    while (*text != '\0' && !(quotes && *text == '"') && InSet(skip, *text)) ++text;
    if (*text == '\0') return nullptr;

    bool quoted = false;
    // With quotes on and "," as stop, a,"b,c",d yields a, then "b,c" with its quotes kept, then d.
    for (char* c = text; *c != '\0'; ++c) {
        if (quotes && *c == '"') {
            quoted = !quoted;
        } else if (!quoted && InSet(stop, *c)) {
            *c = '\0';
            if (next != nullptr) *next = c + 1;
            return text;
        }
    }
    return text;
}

}  // namespace

char* strltrim(char* text) {
    if (text == nullptr) return nullptr;
    const size_t blanks = std::strspn(text, " \t");
    // The ranges overlap, hence memmove; the extra byte carries the terminator.
    if (blanks > 0) std::memmove(text, text + blanks, std::strlen(text + blanks) + 1);
    return text;
}

char* strrtrim(char* text) {
    if (text == nullptr) return nullptr;
    for (size_t n = std::strlen(text); n > 0 && text[n - 1] == ' '; --n) text[n - 1] = '\0';
    return text;
}

char* strtokq(char* text, const char* skip, const char* stop, char** next) {
    return Tokenise(text, skip, stop, next, true);
}

char* strtokx(char* text, const char* skip, const char* stop, char** next) {
    return Tokenise(text, skip, stop, next, false);
}
