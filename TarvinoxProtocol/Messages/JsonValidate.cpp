/*
 * Checks that text arriving in pieces is one well-formed JSON value, without building a tree.
 * validateValue passes a piece to Run, which picks the type from the first character that is not
 * blank and hands over to the validator of that type; arrays and objects call Run again on a child
 * context for what they hold. The place reached is kept in the Context, so a call with the next
 * piece goes on exactly there, even inside an escape or a literal. The return value is the number
 * of characters used, while complete and valid tell whether the value ended and how.
 */
#include "JsonValidate.h"

namespace Tarvinox {

namespace {

// The four blanks that JSON allows and no others: std::isspace would also let a form feed or a
// vertical tab through.
bool JsonValidateIsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

bool IsHexDigit(char c) {
    return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

/// Neither the end of a string, nor an escape, nor a control character.
bool IsPlainStringCharacter(char c) {
    // Without the cast, bytes from 0x80 up would be negative where char is signed and count as
    // control characters, which would refuse UTF-8 text.
    return c != '"' && c != '\\' && static_cast<unsigned char>(c) >= 0x20;
}

// The letter u is not listed because four hex digits must follow it; RunString tests for it first.
bool IsEscapeLetter(char c) {
    switch (c) {
    case '"': case '\\': case '/': case 'b': case 'f': case 'n': case 'r': case 't':
        return true;
    default:
        return false;
    }
}

/// Ends the value at `consumed` characters of this call: complete, well formed or not.
size_t Finish(JsonValidate::Context& context, size_t consumed, bool valid) {
    context.valid = valid;
    // Set for malformed values too: complete means that no more text is read, and valid alone
    // tells the outcome.
    context.complete = true;
    context.length += static_cast<uint32_t>(consumed);
    return consumed;
}

/// Makes `child` a fresh context of `type` for the next element, key or member value,
/// reusing the one (and its own children) a previous element left.
void Begin(std::unique_ptr<JsonValidate::Context>& child, JsonValidate::Type type) {
    if (!child) {
        child = std::make_unique<JsonValidate::Context>(false, type);
        return;
    }
    // State left from the last element would make the next one start in the middle. The child's
    // own child needs no reset here, since a nested container calls Begin on it before using it.
    child->type = type;
    child->state = 0;
    child->skipped = 0;
    child->length = 0;
    child->valid = true;
    child->complete = false;
}

/// The text ran out with the value still open.
size_t Suspend(JsonValidate::Context& context, size_t consumed) {
    context.length += static_cast<uint32_t>(consumed);
    return consumed;
}

// States of the validators; 0 is always "not begun".
enum StringState { StringOpen = 0, StringBody, StringEscape, StringHex1, StringHex4 = StringHex1 + 3 };
// A character that does not continue the number ends it well after an integer, fraction or
// exponent digit, but makes it malformed where a first digit is due. For -0.5e3 the states after
// each character are NumberFirstDigit, NumberAfterInteger, NumberFractionFirst, NumberFraction,
// NumberExponentSign and NumberExponent.
enum NumberState { NumberSign = 0, NumberFirstDigit, NumberDigits, NumberAfterInteger, NumberFractionFirst,
                   NumberFraction, NumberExponentSign, NumberExponentFirst, NumberExponent };
enum ArrayState { ArrayOpen = 0, ArrayFirst, ArrayElement, ArrayAfterElement, ArrayAfterComma };
enum ObjectState { ObjectOpen = 0, ObjectFirst, ObjectKey, ObjectAfterKey, ObjectBeforeValue, ObjectValue,
                   ObjectAfterValue, ObjectAfterComma };

}  // namespace

// Call again with the text that follows until context.complete is set; after that nothing more is
// taken and 0 is returned. A number shows its end by the character after it, so 12 at the end of a
// piece stays open until another character arrives.
size_t JsonValidate::validateValue(const char* text, size_t size, Context& context) {
    if (context.complete) return 0;
    const uint32_t lengthBefore = context.length;
    const size_t consumed = Run(text, size, context, 1);
    // The contexts of elements are reused from one element to the next while the value
    // is open, and dropped once it ended.
    if (context.complete) context.child.reset();
    if (context.keepText) {
        // Leading blanks are part of consumed but not of length, so the value's characters are the
        // last ones used. For two blanks and then true, consumed is 6 and grown is 4, and the
        // append starts at offset 2.
        const uint32_t grown = context.length - lengthBefore;
        context.text.append(text + consumed - grown, grown);
    }
    return consumed;
}

// A context whose type is already set, by an earlier call or by Begin for an object key, goes
// straight to its validator with no blanks skipped.
size_t JsonValidate::Run(const char* text, size_t size, Context& context, unsigned int depth) {
    size_t pos = 0;
    if (context.type == Unknown) {
        while (pos < size && JsonValidateIsBlank(text[pos])) {
            ++pos;
            ++context.skipped;
        }
        // Nothing but blanks so far: the type stays Unknown and the next call goes on skipping.
        if (pos == size) return pos;
        const char c = text[pos];
        if (c == '"') {
            context.type = String;
        } else if (c == '[') {
            context.type = Array;
        } else if (c == '{') {
            context.type = Object;
        } else if (c == 't') {
            context.type = True;
        } else if (c == 'f') {
            context.type = False;
        } else if (c == 'n') {
            context.type = Null;
        } else if (c == '-' || IsDigit(c)) {
            context.type = Number;
        } else {
            // No value starts with this character, and it is not consumed. This is also how [1,]
            // fails: after the comma the closing bracket is read as the start of an element.
            context.valid = false;
            context.complete = true;
            return pos;
        }
        context.state = 0;
    }
    switch (context.type) {
    case String:
        return pos + RunString(text + pos, size - pos, context);
    case Number:
        return pos + RunNumber(text + pos, size - pos, context);
    case Object:
        return pos + RunObject(text + pos, size - pos, context, depth);
    case Array:
        return pos + RunArray(text + pos, size - pos, context, depth);
    case True:
        return pos + RunLiteral(text + pos, size - pos, context, "true");
    case False:
        return pos + RunLiteral(text + pos, size - pos, context, "false");
    case Null:
        return pos + RunLiteral(text + pos, size - pos, context, "null");
    case Unknown:
        break;
    }
    return pos;
}

size_t JsonValidate::RunString(const char* text, size_t size, Context& context) {
    size_t pos = 0;
    while (pos < size) {
        const char c = text[pos];
        switch (context.state) {
        case StringOpen:
            // An object key comes here with its type preset and its first character untested, so
            // {1:2} is refused at this point.
            if (c != '"') return Finish(context, pos, false);
            context.state = StringBody;
            break;
        case StringBody:
            // Most characters of a line are plain string characters: they are passed over
            // in one tight loop, not one state step each.
            while (pos < size && IsPlainStringCharacter(text[pos])) ++pos;
            if (pos == size) return Suspend(context, pos);
            if (text[pos] == '"') return Finish(context, pos + 1, true);
            if (text[pos] == '\\') {
                context.state = StringEscape;
            } else {
                return Finish(context, pos, false);  // a control character
            }
            break;
        case StringEscape:
            if (c == 'u') {
                context.state = StringHex1;
            } else if (IsEscapeLetter(c)) {
                context.state = StringBody;
            } else {
                return Finish(context, pos, false);
            }
            break;
        default:  // one of the four hex digits after \u
            if (!IsHexDigit(c)) return Finish(context, pos, false);
            // StringHex1 to StringHex4 are consecutive numbers, so adding one moves on to the next
            // digit. The code point the digits form is not looked at.
            context.state = context.state == StringHex4 ? StringBody : context.state + 1;
            break;
        }
        ++pos;
    }
    return Suspend(context, pos);
}

// In this loop break uses up the character, while continue has the same character read again in
// the new state.
size_t JsonValidate::RunNumber(const char* text, size_t size, Context& context) {
    size_t pos = 0;
    while (pos < size) {
        const char c = text[pos];
        switch (context.state) {
        case NumberSign:
            context.state = NumberFirstDigit;
            if (c == '-') break;
            continue;  // the first digit is read in its own state
        case NumberFirstDigit:
            if (c == '0') {
                // A leading zero is the whole integer part: 01 ends as a valid number after the 0.
                // In [01] the array then refuses the 1, which is neither a comma nor a bracket.
                context.state = NumberAfterInteger;
            } else if (IsDigit(c)) {
                context.state = NumberDigits;
            } else {
                return Finish(context, pos, false);
            }
            break;
        case NumberDigits:
            if (IsDigit(c)) break;
            context.state = NumberAfterInteger;
            continue;
        case NumberAfterInteger:
            if (c == '.') {
                context.state = NumberFractionFirst;
            } else if (c == 'e' || c == 'E') {
                context.state = NumberExponentSign;
            } else {
                // The character that ends a number belongs to whatever surrounds it, so it is left
                // unread for the enclosing array, object or caller.
                return Finish(context, pos, true);
            }
            break;
        case NumberFractionFirst:
            if (!IsDigit(c)) return Finish(context, pos, false);
            context.state = NumberFraction;
            break;
        case NumberFraction:
            if (IsDigit(c)) break;
            if (c != 'e' && c != 'E') return Finish(context, pos, true);
            context.state = NumberExponentSign;
            break;
        case NumberExponentSign:
            if (c == '+' || c == '-') {
                context.state = NumberExponentFirst;
                break;
            }
            // The sign is optional: without one, this character has to be the first exponent
            // digit.
            context.state = NumberExponentFirst;
            continue;
        case NumberExponentFirst:
            if (!IsDigit(c)) return Finish(context, pos, false);
            context.state = NumberExponent;
            break;
        default:  // NumberExponent
            if (!IsDigit(c)) return Finish(context, pos, true);
            break;
        }
        ++pos;
    }
    return Suspend(context, pos);
}

// context.state is the number of letters matched so far. If a piece ends after tr, the state is 2
// and the next piece must begin with u.
size_t JsonValidate::RunLiteral(const char* text, size_t size, Context& context, const char* literal) {
    size_t pos = 0;
    while (pos < size) {
        if (text[pos] != literal[context.state]) return Finish(context, pos, false);
        ++pos;
        if (literal[++context.state] == '\0') return Finish(context, pos, true);
    }
    return Suspend(context, pos);
}

size_t JsonValidate::RunArray(const char* text, size_t size, Context& context, unsigned int depth) {
    size_t pos = 0;
    while (pos < size) {
        const char c = text[pos];
        switch (context.state) {
        case ArrayOpen:
            // The outermost value has depth 1, so up to kMaxDepth containers may be nested, which
            // also bounds the recursion through Run.
            if (c != '[' || depth > kMaxDepth) return Finish(context, pos, false);
            context.state = ArrayFirst;
            break;
        case ArrayFirst:
        case ArrayAfterComma:
            if (JsonValidateIsBlank(c)) break;
            // A closing bracket is accepted straight after the opening one but not after a comma.
            if (c == ']' && context.state == ArrayFirst) return Finish(context, pos + 1, true);
            // The current character is not used up, because the child needs it to find its type.
            Begin(context.child, Unknown);
            context.state = ArrayElement;
            continue;
        case ArrayElement:
            pos += Run(text + pos, size - pos, *context.child, depth + 1);
            // An open child means that the piece is used up. The state stays ArrayElement, so the
            // next call goes back into the same child.
            if (!context.child->complete) return Suspend(context, pos);
            if (!context.child->valid) return Finish(context, pos, false);
            context.state = ArrayAfterElement;
            continue;
        default:  // ArrayAfterElement
            if (JsonValidateIsBlank(c)) break;
            if (c == ']') return Finish(context, pos + 1, true);
            if (c != ',') return Finish(context, pos, false);
            context.state = ArrayAfterComma;
            break;
        }
        ++pos;
    }
    return Suspend(context, pos);
}

size_t JsonValidate::RunObject(const char* text, size_t size, Context& context, unsigned int depth) {
    size_t pos = 0;
    while (pos < size) {
        const char c = text[pos];
        switch (context.state) {
        case ObjectOpen:
            if (c != '{' || depth > kMaxDepth) return Finish(context, pos, false);
            context.state = ObjectFirst;
            break;
        case ObjectFirst:
        case ObjectAfterComma:
            if (JsonValidateIsBlank(c)) break;
            if (c == '}' && context.state == ObjectFirst) return Finish(context, pos + 1, true);
            // Presetting String makes RunString refuse a key of another type. The same child
            // context serves for the key and then for its value, so the key's state is gone once
            // the value begins.
            Begin(context.child, String);
            context.state = ObjectKey;
            continue;
        case ObjectKey:
        case ObjectValue:
            pos += Run(text + pos, size - pos, *context.child, depth + 1);
            if (!context.child->complete) return Suspend(context, pos);
            if (!context.child->valid) return Finish(context, pos, false);
            // Keys and values share the steps above, and the state tells which of them has just
            // ended.
            context.state = context.state == ObjectKey ? ObjectAfterKey : ObjectAfterValue;
            continue;
        case ObjectAfterKey:
            if (JsonValidateIsBlank(c)) break;
            if (c != ':') return Finish(context, pos, false);
            context.state = ObjectBeforeValue;
            break;
        case ObjectBeforeValue:
            if (JsonValidateIsBlank(c)) break;
            Begin(context.child, Unknown);
            context.state = ObjectValue;
            continue;
        default:  // ObjectAfterValue
            if (JsonValidateIsBlank(c)) break;
            if (c == '}') return Finish(context, pos + 1, true);
            if (c != ',') return Finish(context, pos, false);
            context.state = ObjectAfterComma;
            break;
        }
        ++pos;
    }
    return Suspend(context, pos);
}

}  // namespace Tarvinox
