#include "ModelText.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <limits>
#include <string_view>

#include "ModelPath.h"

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

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

/// Whether `c` ends an unquoted token (a number, a literal, or anything else unquoted).
bool EndsScalar(char c) {
    return IsBlank(c) || c == ',' || c == ':' || c == '[' || c == ']' || c == '{' || c == '}' || c == '"' ||
           c == '/';
}

/// The position of the first character from `at` that is neither blank nor inside a
/// comment ("//" to the line's end, "/*" to "*/").
std::size_t SkipBlanks(const std::string& text, std::size_t at) {
    while (at < text.size()) {
        if (IsBlank(text[at])) {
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

/// Whether a (lower-cased) member name is one whose value is a word of the model.
bool NamesAWord(std::string_view name) {
    return name == ".type" || name == ".access";
}

}  // namespace

ModelText::Status ModelText::ReadFile(const std::string& path, std::string& text) {
    text.clear();
    const int file = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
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
    if (result == Status::kRead && !Fits(text)) result = Status::kTooLarge;
    if (result != Status::kRead) std::string().swap(text);
    return result;
}

bool ModelText::Fits(const std::string& text) {
    return Walk(text, kMaxBytes, [](std::size_t, std::size_t, Token) {}) <= kMaxBytes;
}

void ModelText::LowerNames(std::string& text) {
    char* const characters = text.data();
    bool wordFollows = false;
    Walk(text, std::numeric_limits<std::uint64_t>::max(), [&](std::size_t first, std::size_t last, Token kind) {
        if (kind == Token::kName) {
            ModelPath::LowerCase(characters + first, characters + last);
            wordFollows = NamesAWord(std::string_view(characters + first, last - first));
            return;
        }
        if (kind == Token::kString && wordFollows) ModelPath::LowerCase(characters + first, characters + last);
        wordFollows = false;
    });
}

}  // namespace Tarvinox
