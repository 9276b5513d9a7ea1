#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace Tarvinox {

/// Checks one JSON value (RFC 8259 grammar) while its characters arrive, resuming where
/// the previous piece of text ended. Blanks are tab, line feed, carriage return and space.
/// The character that makes a value malformed, and the character that ends a number, are
/// not consumed.
class JsonValidate {
public:
    /// Containers nested deeper than this are malformed.
    static constexpr unsigned int kMaxDepth = 64;

    enum Type { String, Number, Object, Array, True, False, Null, Unknown };

    /// The resumable state of one value.
    struct Context {
        explicit Context(bool keepText = false, Type type = Unknown) : type(type), keepText(keepText) {}

        Type type;
        int state = 0;             ///< position inside the validator of `type`
        uint32_t skipped = 0;      ///< blanks consumed before the value began
        uint32_t length = 0;       ///< characters of the value consumed so far
        bool valid = true;
        bool complete = false;     ///< the value ended, well formed or not
        bool keepText;             ///< append the value's characters to `text`
        std::string text;          ///< the value as received, without leading blanks
        std::unique_ptr<Context> child;  ///< the element, key or member value in progress, or the
                                         ///< last one, kept for the next while the value is open
    };

    /// Validates `size` characters of `text` into `context` (a context that is already
    /// complete takes nothing). Returns the number consumed. With the value still open when
    /// the text ends, everything was consumed and `complete` stays false.
    static size_t validateValue(const char* text, size_t size, Context& context);

private:
    static size_t Run(const char* text, size_t size, Context& context, unsigned int depth);
    static size_t RunString(const char* text, size_t size, Context& context);
    static size_t RunNumber(const char* text, size_t size, Context& context);
    static size_t RunLiteral(const char* text, size_t size, Context& context, const char* literal);
    static size_t RunArray(const char* text, size_t size, Context& context, unsigned int depth);
    static size_t RunObject(const char* text, size_t size, Context& context, unsigned int depth);
};

}  // namespace Tarvinox
