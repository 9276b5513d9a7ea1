#include "ModelText.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <limits>
#include <string_view>

#include "FileRoot.h"
#include "ModelPath.h"
#include "RegularFile.h"

namespace Tarvinox {

namespace {

// What the JSON library allocates for a parsed document, as measured on a 64-bit build:
// each member or element is a map node holding its name and its value; each object and
// array has a map of its own; each string, name or value, takes its characters with a
// length and a terminator, rounded up to the allocator's block.
constexpr std::uint64_t kValueBytes = 96;
constexpr std::uint64_t kContainerBytes = 64;
constexpr std::uint64_t kStringBytes = 32;

/// What a token of the text is, for those who walk it.
enum class Token { kName, kString, kOther };

bool IsModelTextBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

/// Whether `c` ends an unquoted token (a number, a literal, or anything else unquoted).
bool EndsScalar(char c) {
    return IsModelTextBlank(c) || c == ',' || c == ':' || c == '[' || c == ']' || c == '{' || c == '}' || c == '"' ||
           c == '/';
}

/// The position of the first character from `at` that is neither blank nor inside a
/// comment ("//" to the line's end, "/*" to "*/").
std::size_t SkipBlanks(const std::string& text, std::size_t at) {
    while (at < text.size()) {
        if (IsModelTextBlank(text[at])) {
            ++at;
        } else if (text.compare(at, 2, "//") == 0) {
            at = text.find('\n', at);
            if (at == std::string::npos) return text.size();
        } else if (text.compare(at, 2, "/*") == 0) {
            at = text.find("*/", at + 2);
            if (at == std::string::npos) return text.size();
            at += 2;
        } else {
            break;
        }
    }
    return at;
}

/// The position of the quote that closes the string opened at `at`, or the text's end.
std::size_t StringClose(const std::string& text, std::size_t at) {
    for (++at; at < text.size(); ++at) {
        if (text[at] == '"') return at;
        if (text[at] == '\\') ++at;
    }
    return text.size();
}

/// Walks the tokens of `text` and weighs the model they describe. For each token it calls
/// `visit(first, last, kind)`, with the characters between the quotes of a string, a name
/// being a string followed by ':' (an unquoted token comes with an empty range). Stops once
/// the weight passes `limit`; returns the weight.
template <class Visit>
std::uint64_t Walk(const std::string& text, std::uint64_t limit, Visit visit) {
    std::uint64_t weight = 0;
    std::size_t at = SkipBlanks(text, 0);
    while (at < text.size() && weight <= limit) {
        const char c = text[at];
        if (c == '"') {
            const std::size_t close = StringClose(text, at);
            const std::size_t next = SkipBlanks(text, close < text.size() ? close + 1 : close);
            const bool name = next < text.size() && text[next] == ':';
            weight += (close - at) + kStringBytes + (name ? 0 : kValueBytes);
            visit(at + 1, close, name ? Token::kName : Token::kString);
            at = next;
            continue;
        }
        if (c == '{' || c == '[') {
            weight += kValueBytes + kContainerBytes;
            visit(at, at, Token::kOther);
        } else if (c != ',' && c != ':' && c != ']' && c != '}') {
            weight += kValueBytes;
            visit(at, at, Token::kOther);
            while (at + 1 < text.size() && !EndsScalar(text[at + 1])) ++at;
        }
        at = SkipBlanks(text, at + 1);
    }
    return weight;
}

/// Whether a (lower-cased, decoded) member name is one whose value is a word of the model.
bool NamesAWord(std::string_view name) {
    return name == ".type" || name == ".access";
}

/// The value of the four hexadecimal digits at `at`, or -1.
long HexQuad(const char* at) {
    long value = 0;
    for (int i = 0; i < 4; ++i) {
        const char c = at[i];
        const int digit = c >= '0' && c <= '9' ? c - '0'
                          : c >= 'a' && c <= 'f' ? c - 'a' + 10
                          : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                 : -1;
        if (digit < 0) return -1;
        value = value * 16 + digit;
    }
    return value;
}

/// Calls `each(at, code)` for every "\uXXXX" escape in the string characters
/// [first, last), `at` pointing at its backslash; other escapes are stepped over whole.
template <class Each>
void ForEachUnicodeEscape(char* first, char* last, Each each) {
    for (char* at = first; at < last; ++at) {
        if (*at != '\\') continue;
        if (last - at >= 6 && at[1] == 'u') {
            const long code = HexQuad(at + 2);
            if (code >= 0) each(at, code);
            at += 5;
        } else {
            ++at;
        }
    }
}

/// Rewrites each escape of an upper-case ASCII letter in [first, last) as the escape of
/// its lower-case letter, in the same six characters: what the text decodes to is
/// lowered as its plain letters are.
void LowerEscapedLetters(char* first, char* last) {
    ForEachUnicodeEscape(first, last, [](char* at, long code) {
        if (code < 'A' || code > 'Z') return;
        static const char kDigits[] = "0123456789abcdef";
        const long lower = code + ('a' - 'A');
        at[4] = kDigits[(lower >> 4) & 0xf];
        at[5] = kDigits[lower & 0xf];
    });
}

/// The string characters [first, last) lowered as the model lowers names, escapes of
/// letters included.
void LowerString(char* first, char* last) {
    ModelPath::LowerCase(first, last);
    LowerEscapedLetters(first, last);
}

/// The ASCII text the string characters [first, last) decode to, as far as a model's own
/// words go: an escaped character stands for itself, a "\uXXXX" for its ASCII character
/// (any other for a character no word holds).
std::string DecodedWord(const char* first, const char* last) {
    std::string word;
    for (const char* at = first; at < last; ++at) {
        if (*at != '\\' || at + 1 == last) {
            word += *at;
        } else if (at[1] == 'u' && last - at >= 6 && HexQuad(at + 2) >= 0) {
            const long code = HexQuad(at + 2);
            word += code < 0x80 ? static_cast<char>(code) : '\x01';
            at += 5;
        } else {
            word += *++at;
        }
    }
    return word;
}

}  // namespace

ModelText::Status ModelText::ReadFile(const std::string& path, std::string& text) {
    return Weighed(ReadWhole(path, text), text);
}

ModelText::Status ModelText::ReadFile(const FileRoot& folder, const std::string& relative, std::string& text) {
    return Weighed(ReadWhole(folder, relative, text), text);
}

ModelText::Status ModelText::ReadFileIn(int folder, const std::string& name, std::string& text) {
    return Weighed(ReadOpened(RegularFile::OpenAt(folder, name, O_RDONLY), text), text);
}

ModelText::Status ModelText::ReadWhole(const std::string& path, std::string& text) {
    // A FIFO or a device opened for reading would wait for a writer: nothing is opened
    // that could block, and only a regular file is read.
    return ReadOpened(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY), text);
}

ModelText::Status ModelText::ReadWhole(const FileRoot& folder, const std::string& relative, std::string& text) {
    return ReadOpened(folder.OpenFile(relative, O_RDONLY), text);
}

ModelText::Status ModelText::Weighed(Status read, std::string& text) {
    if (read == Status::kRead && !Fits(text)) read = Status::kTooLarge;
    if (read != Status::kRead) std::string().swap(text);
    return read;
}

ModelText::Status ModelText::ReadOpened(int file, std::string& text) {
    text.clear();
    if (file < 0) return Status::kMissing;
    struct stat status {};
    Status result = Status::kRead;
    if (::fstat(file, &status) != 0 || !S_ISREG(status.st_mode)) {
        result = Status::kMissing;
    } else if (static_cast<std::uintmax_t>(status.st_size) > kMaxBytes) {
        result = Status::kTooLarge;
    } else {
        // One byte more than the file held: a file that grew since is seen to, and read on
        // up to the bound.
        text.resize(static_cast<std::size_t>(status.st_size) + 1);
        std::size_t length = 0;
        for (;;) {
            if (length == text.size()) {
                if (length > kMaxBytes) {
                    result = Status::kTooLarge;
                    break;
                }
                text.resize(std::min(2 * length, kMaxBytes + 1));
            }
            const ssize_t got = ::read(file, &text[length], text.size() - length);
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) result = Status::kMissing;
            if (got <= 0) break;
            length += static_cast<std::size_t>(got);
        }
        text.resize(length);
    }
    ::close(file);
    if (result != Status::kRead) std::string().swap(text);
    return result;
}

bool ModelText::Fits(const std::string& text) {
    return Weigh(text, kMaxBytes) <= kMaxBytes;
}

std::uint64_t ModelText::Weigh(const std::string& text, std::uint64_t limit) {
    return Walk(text, limit, [](std::size_t, std::size_t, Token) {});
}

void ModelText::LowerNames(std::string& text) {
    char* const characters = text.data();
    bool wordFollows = false;
    Walk(text, std::numeric_limits<std::uint64_t>::max(), [&](std::size_t first, std::size_t last, Token kind) {
        if (kind == Token::kName) {
            LowerString(characters + first, characters + last);
            wordFollows = NamesAWord(DecodedWord(characters + first, characters + last));
            return;
        }
        if (kind == Token::kString && wordFollows) LowerString(characters + first, characters + last);
        wordFollows = false;
    });
}

void ModelText::LowerAll(std::string& text) {
    ModelPath::LowerCase(text.data(), text.data() + text.size());
    char* const characters = text.data();
    Walk(text, std::numeric_limits<std::uint64_t>::max(), [&](std::size_t first, std::size_t last, Token kind) {
        if (kind != Token::kOther) LowerEscapedLetters(characters + first, characters + last);
    });
}

}  // namespace Tarvinox
