#include "JsonText.h"

#include <json/json_features.h>
#include <json/reader.h>
#include <json/writer.h>

#include <algorithm>
#include <cstring>
#include <exception>
#include <memory>
#include <ostream>
#include <streambuf>
#include <vector>

#include "Utf8Text.h"

namespace Tarvinox {

namespace {

Json::CharReader& Reader() {
    static const Json::CharReaderBuilder builder = [] {
        Json::CharReaderBuilder b;
        b["collectComments"] = false;
        return b;
    }();
    // A reader keeps state while it parses; one per thread.
    thread_local std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    return *reader;
}

/// A stream buffer that appends what is written to a string.
class AppendBuffer : public std::streambuf {
public:
    void SetTarget(std::string* text) { _text = text; }

protected:
    int_type overflow(int_type c) override {
        if (!traits_type::eq_int_type(c, traits_type::eof())) _text->push_back(traits_type::to_char_type(c));
        return traits_type::not_eof(c);
    }
    std::streamsize xsputn(const char* text, std::streamsize count) override {
        const std::size_t size = static_cast<std::size_t>(count);
        // A long piece (a large value) is followed by a few closing characters: the line
        // grows with room for them at once rather than being copied again for them.
        if (_text->capacity() - _text->size() < size) {
            _text->reserve(std::max(2 * _text->capacity(), _text->size() + size + kClosingRoom));
        }
        _text->append(text, size);
        return count;
    }

private:
    static constexpr std::size_t kClosingRoom = 64;
    std::string* _text = nullptr;
};

Json::StreamWriter& Writer() {
    static const Json::StreamWriterBuilder builder = [] {
        Json::StreamWriterBuilder b;
        b["indentation"] = "";
        b["commentStyle"] = "None";
        return b;
    }();
    thread_local std::unique_ptr<Json::StreamWriter> writer(builder.newStreamWriter());
    return *writer;
}

/// True when a string or member name anywhere in `value` is not well-formed UTF-8.
bool HasIllFormedText(const Json::Value& value) {
    const char* begin = nullptr;
    const char* end = nullptr;
    if (value.isString()) return value.getString(&begin, &end) && !Utf8Text::IsValid(begin, static_cast<std::size_t>(end - begin));
    if (value.isObject()) {
        for (auto member = value.begin(); member != value.end(); ++member) {
            begin = member.memberName(&end);
            if (!Utf8Text::IsValid(begin, static_cast<std::size_t>(end - begin)) || HasIllFormedText(*member)) return true;
        }
    } else if (value.isArray()) {
        for (const Json::Value& element : value) {
            if (HasIllFormedText(element)) return true;
        }
    }
    return false;
}

/// A copy of `value` with every string and member name repaired.
Json::Value Repaired(const Json::Value& value) {
    if (value.isString()) return Json::Value(Utf8Text::Repaired(value.asString()));
    if (value.isObject()) {
        Json::Value object(Json::objectValue);
        for (auto member = value.begin(); member != value.end(); ++member) {
            object[Utf8Text::Repaired(member.name())] = Repaired(*member);
        }
        return object;
    }
    if (value.isArray()) {
        Json::Value array(Json::arrayValue);
        for (const Json::Value& element : value) array.append(Repaired(element));
        return array;
    }
    return value;
}

/// A character the JSON library writes as it is: printable ASCII other than quote and
/// backslash.
bool IsPlain(unsigned char c) {
    return c >= 0x20 && c < 0x80 && c != '"' && c != '\\';
}

/// Counts what would be appended, for the size of a text as it is written.
struct Tally {
    std::size_t size = 0;
    void append(const char*, std::size_t count) { size += count; }
    Tally& operator+=(char) {
        ++size;
        return *this;
    }
    Tally& operator+=(const char* text) {
        size += std::strlen(text);
        return *this;
    }
};

template <class Out>
void AppendEscape(unsigned int unit, Out& line) {
    static const char digits[] = "0123456789abcdef";
    const char escape[] = {'\\', 'u', digits[(unit >> 12) & 0xf], digits[(unit >> 8) & 0xf], digits[(unit >> 4) & 0xf],
                           digits[unit & 0xf]};
    line.append(escape, sizeof escape);
}

/// Room for `size` more characters, and for a few after them, in one growth.
void MakeRoom(std::string& line, std::size_t size) {
    if (line.capacity() - line.size() < size) line.reserve(std::max(2 * line.capacity(), line.size() + size + 62));
}

/// The string writer of the JSON library on well-formed UTF-8: the short escapes, \u00XX
/// for other control characters, \uXXXX for every other non-ASCII character (a surrogate
/// pair above U+FFFF), lower-case hex digits. Each ill-formed part is written as the
/// U+FFFD that Utf8Text::Repaired puts in its place, so a long ill-formed text is written
/// in one walk, without a repaired copy of it.
template <class Out>
void AppendRepaired(const unsigned char* at, const unsigned char* end, Out& line) {
    line += '"';
    while (at < end) {
        const unsigned char* const start = at;
        while (at < end && IsPlain(*at)) ++at;
        line.append(reinterpret_cast<const char*>(start), static_cast<std::size_t>(at - start));
        if (at == end) break;
        const unsigned char c = *at++;
        switch (c) {
        case '"': line += "\\\""; continue;
        case '\\': line += "\\\\"; continue;
        case '\b': line += "\\b"; continue;
        case '\f': line += "\\f"; continue;
        case '\n': line += "\\n"; continue;
        case '\r': line += "\\r"; continue;
        case '\t': line += "\\t"; continue;
        default: break;
        }
        if (c < 0x20) {
            AppendEscape(c, line);
            continue;
        }
        std::size_t broken = 0;
        if (c >= 0x80 && Utf8Text::Sequence(at - 1, static_cast<std::size_t>(end - at) + 1, broken) == 0) {
            AppendEscape(0xFFFD, line);
            at += broken - 1;
            continue;
        }
        // The lead byte of a well-formed sequence: its length and its bits.
        unsigned int codePoint = 0;
        int more = 0;
        if (c < 0xE0) {
            codePoint = c & 0x1Fu;
            more = 1;
        } else if (c < 0xF0) {
            codePoint = c & 0x0Fu;
            more = 2;
        } else {
            codePoint = c & 0x07u;
            more = 3;
        }
        for (; more > 0 && at < end; --more) codePoint = (codePoint << 6) | (*at++ & 0x3Fu);
        if (codePoint < 0x10000) {
            AppendEscape(codePoint, line);
        } else {
            codePoint -= 0x10000;
            AppendEscape(0xD800 + ((codePoint >> 10) & 0x3FF), line);
            AppendEscape(0xDC00 + (codePoint & 0x3FF), line);
        }
    }
    line += '"';
}

}  // namespace

void JsonText::AppendString(const char* text, std::size_t size, std::string& line) {
    const auto* begin = reinterpret_cast<const unsigned char*>(text);
    // Most texts are plain ASCII: written as they are, between quotes.
    if (std::all_of(begin, begin + size, IsPlain)) {
        MakeRoom(line, size + 2);
        line += '"';
        line.append(text, size);
        line += '"';
        return;
    }
    // As for a whole value, ill-formed UTF-8 is written repaired. Room for the longest
    // writing (six characters for a byte) is taken at once: a long text is then written
    // without being copied to ever larger buffers, and only the pages it fills are used.
    MakeRoom(line, 6 * size + 2);
    AppendRepaired(begin, begin + size, line);
}

std::size_t JsonText::StringSize(const char* text, std::size_t size) {
    const auto* begin = reinterpret_cast<const unsigned char*>(text);
    if (std::all_of(begin, begin + size, IsPlain)) return size + 2;
    Tally tally;
    AppendRepaired(begin, begin + size, tally);
    return tally.size;
}

bool JsonText::Parse(const char* begin, const char* end, Json::Value& root, std::string& error) {
    try {
        std::string errors;
        if (Reader().parse(begin, end, &root, &errors)) return true;
        error = errors;
    } catch (const std::exception& e) {
        error = e.what();
    }
    return false;
}

bool JsonText::ParseDocument(const std::string& text, Json::Value& root, std::string& error) {
    Json::Reader reader(Json::Features::strictMode());
    try {
        if (reader.parse(text.data(), text.data() + text.size(), root, false)) return true;
        const std::vector<Json::Reader::StructuredError> errors = reader.getStructuredErrors();
        if (!errors.empty()) error = errors.front().message;
    } catch (const std::exception& e) {
        // Nesting beyond the reader's limit is thrown, not reported.
        error = e.what();
    }
    return false;
}

std::string JsonText::Compact(const Json::Value& value) {
    std::string text;
    AppendCompact(value, text);
    return text;
}

void JsonText::AppendCompact(const Json::Value& value, std::string& line) {
    // One stream per thread, built once: a stream costs more to build than a line to write.
    thread_local AppendBuffer buffer;
    thread_local std::ostream out(&buffer);
    buffer.SetTarget(&line);
    // The writer decodes UTF-8 to write \u escapes, and an ill-formed sequence would take
    // the bytes after it along: such text is repaired first.
    if (HasIllFormedText(value)) {
        Writer().write(Repaired(value), &out);
    } else {
        Writer().write(value, &out);
    }
    buffer.SetTarget(nullptr);
}

std::size_t JsonText::ArrayElements(const char* begin, const char* end, bool& nested) {
    nested = false;
    std::size_t commas = 0;
    bool empty = true;
    unsigned int depth = 0;
    bool inString = false;
    for (const char* at = begin; at < end; ++at) {
        const char c = *at;
        if (inString) {
            if (c == '\\') {
                ++at;
            } else if (c == '"') {
                inString = false;
            }
            continue;
        }
        switch (c) {
        case '[':
        case '{':
            if (depth == 1) {
                nested = true;
                empty = false;
            }
            ++depth;
            break;
        case ']':
        case '}':
            if (depth <= 1) return empty ? 0 : commas + 1;
            --depth;
            break;
        case ',':
            if (depth == 1) ++commas;
            break;
        case ' ':
        case '\t':
        case '\n':
        case '\r':
            break;
        default:  // a string, number or literal begins or goes on
            inString = c == '"';
            if (depth == 1) empty = false;
            break;
        }
    }
    return empty ? 0 : commas + 1;
}

bool JsonText::IsScalar(const Json::Value& value) {
    return !value.isArray() && !value.isObject();
}

bool JsonText::ElementsAreScalar(const Json::Value& value) {
    if (IsScalar(value)) return true;
    for (const Json::Value& element : value) {
        if (!IsScalar(element)) return false;
    }
    return true;
}

}  // namespace Tarvinox
