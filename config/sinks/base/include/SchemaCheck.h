#pragma once

// Checks a JSON text against a JSON Schema file (RapidJSON's draft-04 validator). The
// schema is read and compiled afresh at every check, so an edited file takes effect at
// once. Pure: the caller logs the outcome in its own words.

#include <cstddef>
#include <string>

/// What one check found.
struct SchemaCheckResult {
    enum class Outcome {
        Valid,          ///< the text satisfies the schema
        SchemaMissing,  ///< the schema file cannot be opened
        SchemaNotJson,  ///< the schema file does not parse
        TextNotJson,    ///< the text does not parse
        Invalid,        ///< the text violates the schema
    };

    Outcome outcome = Outcome::Valid;
    /// SchemaNotJson, TextNotJson: where the parser stopped, and RapidJSON's English text
    /// for its error code.
    size_t errorOffset = 0;
    std::string parseError;
    /// Invalid: the violated rule and the offending value as JSON Pointer URI fragments
    /// ("#" for the root), and the violated keyword ("type", "required", ...).
    std::string schemaLocation;
    std::string keyword;
    std::string documentLocation;

    bool valid() const { return outcome == Outcome::Valid; }
};

class SchemaCheck {
public:
    SchemaCheck() = delete;

    /// Validates `text` (a null text counts as empty) against the schema file at
    /// `schemaPath`. Remote references in the schema are not resolved.
    static SchemaCheckResult check(const std::string& schemaPath, const char* text);
};
