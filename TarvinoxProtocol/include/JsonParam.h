#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "JsonValidate.h"

namespace Tarvinox {

/// Frames one received protocol line, "word blanks JSON-value LF", resumable at every
/// character. A value may span line feeds; the line ends at the first line feed after it.
/// Limits: a command word of at most kMaxWordLength bytes, a line of at most
/// kMaxLineLength bytes, JSON nesting up to JsonValidate::kMaxDepth; beyond them, and at a
/// NUL byte, the line is rejected as malformed and skipped to its line feed.
class JsonParam {
public:
    static constexpr size_t kMaxWordLength = 256;
    static constexpr size_t kMaxLineLength = 1048576;
    /// The room of a line's text kept for the next line, a file block's line included: a
    /// longer line's room is given back once it was handled.
    static constexpr size_t kKeptLineCapacity = 128 * 1024;

    enum State { BeforeWord, InWord, AfterWord, InJson, AfterJson, SkipToEnd, Done };

    /// Why a line was dropped.
    enum RejectReason : uint32_t {
        NotRejected = 0,
        Malformed = 1,     ///< bad JSON, NUL byte, or a limit exceeded
        TrailingText = 2,  ///< text after the JSON value
        EmptyLine = 3,
        OverBudget = 4,    ///< the device's budget had no room for the line while it was received
    };

    /// The state of the line being received on one connection.
    struct Context {
        std::string command;     ///< the command word so far
        std::string parameters;  ///< never filled by the framing; the parser's fallback
        JsonValidate::Context json;  ///< the parameter value; its text is jsonText()
        uint64_t count = 0;      ///< characters consumed for this line
        bool accepted = true;
        bool complete = false;   ///< the line feed that ends the line was consumed
        State state = BeforeWord;
        uint32_t rejectReason = NotRejected;
        std::string line;        ///< the raw line from the word on; trailing blanks trimmed once complete
        size_t jsonStart = 0;    ///< where the parameter value begins in `line`

        /// The parameter value as received so far, without leading blanks: a view into
        /// `line`, empty for a dropped line.
        std::string_view jsonText() const {
            if (jsonStart >= line.size()) return {};
            return std::string_view(line).substr(jsonStart, json.length);
        }
    };

    /// Frames up to the end of the line or of the text, whichever comes first. Returns the
    /// number of characters consumed (the line feed included when the line ended).
    static size_t parse(const char* text, size_t size, Context& context);
    /// Ends the line as a line feed would, for a datagram whose end is the line's end.
    /// Does nothing when the line is complete.
    static void endOfData(Context& context);
    /// The blanks and line feeds at the start of `text`. Between two lines of a stream they
    /// are empty lines and the blanks before the next word, which framing drops without a
    /// trace: a reader may pass over them all at once.
    static size_t leadingBlanks(const char* text, size_t size);
    /// Drops the line for `reason`: what it holds is given back, and the rest of it up to
    /// its line feed is skipped; the command word stays known.
    static void Reject(Context& context, uint32_t reason);

private:
    static void Append(std::string& line, const char* text, size_t size);
    static void Complete(Context& context);
};

}  // namespace Tarvinox
