#include "JsonParam.h"

#include <algorithm>
#include <cstring>

namespace Tarvinox {

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

}  // namespace

size_t JsonParam::parse(const char* text, size_t size, Context& context) {
    size_t pos = 0;
    while (pos < size && !context.complete) {
        const char c = text[pos];
        switch (context.state) {
        case BeforeWord:
            if (c == '\n') {
                ++pos;
                Reject(context, EmptyLine);
                Complete(context);
            } else if (c == '\0') {
                Reject(context, Malformed);
            } else if (IsBlank(c)) {
                ++pos;
            } else {
                context.state = InWord;
            }
            break;
        case InWord: {
            const size_t start = pos;
            while (pos < size && !IsBlank(text[pos]) && text[pos] != '\0') ++pos;
            const size_t length = pos - start;
            if (context.command.size() + length > kMaxWordLength) {
                Reject(context, Malformed);
                break;
            }
            context.command.append(text + start, length);
            context.line.append(text + start, length);
            if (pos == size) break;
            if (text[pos] == '\0') {
                Reject(context, Malformed);
            } else if (text[pos] == '\n') {
                ++pos;
                Complete(context);
            } else {
                context.line += text[pos++];
                context.state = AfterWord;
            }
            break;
        }
        case AfterWord:
        case AfterJson:
            if (c == '\n') {
                ++pos;
                Complete(context);
            } else if (c == '\0' || (IsBlank(c) && context.line.size() >= kMaxLineLength)) {
                Reject(context, Malformed);
            } else if (IsBlank(c)) {
                Append(context.line, &c, 1);
                ++pos;
            } else if (context.state == AfterWord) {
                context.jsonStart = context.line.size();
                context.state = InJson;
            } else {
                Reject(context, TrailingText);
            }
            break;
        case InJson: {
            const size_t budget = kMaxLineLength - std::min(kMaxLineLength, context.line.size());
            const size_t available = std::min(size - pos, budget);
            const size_t consumed = JsonValidate::validateValue(text + pos, available, context.json);
            Append(context.line, text + pos, consumed);
            pos += consumed;
            if (!context.json.complete) {
                if (pos < size) Reject(context, Malformed);  // the line outgrew its limit
            } else if (!context.json.valid) {
                Reject(context, Malformed);
            } else {
                context.state = AfterJson;
            }
            break;
        }
        case SkipToEnd: {
            const void* lineFeed = std::memchr(text + pos, '\n', size - pos);
            if (lineFeed == nullptr) {
                pos = size;
            } else {
                pos = static_cast<const char*>(lineFeed) - text + 1;
                Complete(context);
            }
            break;
        }
        case Done:
            break;
        }
    }
    context.count += pos;
    return pos;
}

void JsonParam::endOfData(Context& context) {
    if (context.complete) return;
    context.count -= parse("\n", 1, context);  // the line feed is not part of the data
    if (context.complete) return;
    // Inside an open array or object a line feed is a blank: the value never ended.
    Reject(context, Malformed);
    Complete(context);
}

size_t JsonParam::leadingBlanks(const char* text, size_t size) {
    size_t pos = 0;
    while (pos < size && IsBlank(text[pos])) ++pos;
    return pos;
}

void JsonParam::Append(std::string& line, const char* text, size_t size) {
    // A line that outgrows the room kept from line to line gets room for the longest line
    // at once: it is not copied again while it grows, and the pages of that room are
    // touched only as the line fills them. Growing step by step would copy it into fresh
    // pages every time, and page faults are what a long line costs most.
    if (line.size() + size > line.capacity() && line.size() + size > kKeptLineCapacity) {
        line.reserve(std::max(kMaxLineLength, line.size() + size));
    }
    line.append(text, size);
}

void JsonParam::Reject(Context& context, uint32_t reason) {
    context.accepted = false;
    context.rejectReason = reason;
    context.state = SkipToEnd;
    // Nothing of a dropped line is needed any more; room beyond what a line keeps is
    // given back, all of it when there was no room for it.
    if (context.line.capacity() > kKeptLineCapacity || reason == OverBudget) {
        std::string().swap(context.line);
    } else {
        context.line.clear();
    }
    context.json.child.reset();
}

void JsonParam::Complete(Context& context) {
    context.state = Done;
    context.complete = true;
    const size_t end = context.line.find_last_not_of(" \t\r");
    context.line.erase(end == std::string::npos ? 0 : end + 1);
}

}  // namespace Tarvinox
