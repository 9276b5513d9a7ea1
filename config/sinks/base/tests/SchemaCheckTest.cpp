/*
 * Runs the schema check on schema files written to a temporary folder and compares the outcome,
 * the locations and the parse errors. The cases keep apart a text that breaks the schema, a text
 * that is not JSON and a schema that cannot be used. The expected messages and offsets are those
 * of RapidJSON, so a change of that library can alter them.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SchemaCheck.h"
#include "TempDir.h"

namespace {

using Outcome = SchemaCheckResult::Outcome;
using zqtest::TempDir;

// The blank in "my list" and the slash and tilde in "a/b~c" are there to force escaping in the
// reported locations.
const char* const kObjectSchema = R"({
    "type": "object",
    "required": ["name"],
    "properties": {
        "name": { "type": "string", "pattern": "^[a-z]+$" },
        "my list": { "type": "array", "items": { "type": "object",
                     "properties": { "port": { "type": "integer" } } } },
        "a/b~c": { "type": "string" }
    }
})";

// For a valid text the three expected strings are empty, as the check fills them only for a
// violation.
struct Case {
    const char* name;
    const char* text;
    Outcome outcome;
    std::string schemaLocation;
    std::string keyword;
    std::string documentLocation;
};

// Locations are JSON pointers written as URI fragments: a slash in a name becomes ~1, a tilde ~0
// and a blank %20, so "a/b~c" reads "a~1b~0c". List elements appear by index, as in
// "#/my%20list/0/port".
TEST(SchemaCheck, VerdictsAndLocations) {
    TempDir dir;
    const std::string schema = dir.write("schema.json", kObjectSchema);
    const std::vector<Case> cases = {
        {"valid", R"({"name": "abc", "my list": [{"port": 1}]})", Outcome::Valid, "", "", ""},
        {"null where an object is demanded", "null", Outcome::Invalid, "#", "type", "#"},
        {"required member missing", R"({"other": 1})", Outcome::Invalid, "#", "required", "#"},
        {"pattern", R"({"name": "ABC"})", Outcome::Invalid, "#/properties/name", "pattern",
         "#/name"},
        {"deep in an array, blank escaped", R"({"name": "a", "my list": [{"port": "x"}]})",
         Outcome::Invalid, "#/properties/my%20list/items/properties/port", "type",
         "#/my%20list/0/port"},
        {"slash and tilde escaped", R"({"name": "a", "a/b~c": 5})", Outcome::Invalid,
         "#/properties/a~1b~0c", "type", "#/a~1b~0c"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SchemaCheckResult result = SchemaCheck::check(schema, c.text);
        EXPECT_EQ(result.outcome, c.outcome);
        EXPECT_EQ(result.schemaLocation, c.schemaLocation);
        EXPECT_EQ(result.keyword, c.keyword);
        EXPECT_EQ(result.documentLocation, c.documentLocation);
    }
}

TEST(SchemaCheck, TextThatIsNotJsonFailsEvenBeforeAnyViolation) {
    TempDir dir;
    const std::string schema = dir.write("schema.json", kObjectSchema);
    struct ParseCase {
        const char* text;
        size_t offset;
        const char* error;
    };
    // The offset is where the parser gave up: the first text is 14 bytes long and lacks its
    // closing brace at 14. In the last one 0xF3 at 10 opens a four-byte character that the end of
    // the text cuts off.
    const std::vector<ParseCase> cases = {
        {"{\"name\": \"abc\"", 14, "Missing a comma or '}' after an object member."},
        {"", 0, "The document is empty."},
        {"{\"name\": \"abc\"} 1", 16, "The document root must not be followed by other values."},
        {"{\"a\xec\": 1}", 3, "Invalid encoding in string."},
        {"{\"name\": \"\xff\"}", 10, "Invalid encoding in string."},
        {"{\"name\": \"\xf3", 10, "Invalid encoding in string."},
    };
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(c.text);
        const SchemaCheckResult result = SchemaCheck::check(schema, c.text);
        EXPECT_EQ(result.outcome, Outcome::TextNotJson);
        EXPECT_EQ(result.errorOffset, c.offset);
        EXPECT_EQ(result.parseError, c.error);
    }
    // A null text is checked like an empty one.
    EXPECT_EQ(SchemaCheck::check(schema, nullptr).parseError, "The document is empty.");
}

TEST(SchemaCheck, MissingOrBrokenSchemaFailsEveryText) {
    TempDir dir;
    EXPECT_EQ(SchemaCheck::check(dir / "absent.json", "{}").outcome, Outcome::SchemaMissing);
    // On Linux a folder can be opened for reading but gives no bytes, so it counts as a schema
    // that is not JSON, not as a missing one.
    EXPECT_EQ(SchemaCheck::check(dir.path(), "{}").outcome, Outcome::SchemaNotJson);

    const SchemaCheckResult twoRoots = SchemaCheck::check(dir.write("two.json", "{} {}"), "{}");
    EXPECT_EQ(twoRoots.outcome, Outcome::SchemaNotJson);
    EXPECT_EQ(twoRoots.errorOffset, 3u);
    EXPECT_EQ(twoRoots.parseError, "The document root must not be followed by other values.");
}

// The schema is read from its file at each check, so the same path gives a new verdict once the
// content has changed.
TEST(SchemaCheck, AnEditedSchemaTakesEffectAtTheNextCheck) {
    TempDir dir;
    const std::string schema = dir.write("schema.json", R"({"type": "object"})");
    EXPECT_TRUE(SchemaCheck::check(schema, "{}").valid());
    dir.write("schema.json", R"({"type": "array"})");
    EXPECT_EQ(SchemaCheck::check(schema, "{}").keyword, "type");
}

// 10000 open brackets would mean as many nested calls in a recursive parser. The schema looks only
// at the outermost list, so the closed text is valid, and the unclosed one fails as JSON when the
// text ends.
TEST(SchemaCheck, DeeplyNestedTextDoesNotExhaustTheStack) {
    TempDir dir;
    const std::string schema = dir.write("schema.json", R"({"type": "array"})");
    const std::string deep = std::string(10000, '[') + std::string(10000, ']');
    EXPECT_TRUE(SchemaCheck::check(schema, deep.c_str()).valid());
    const std::string unclosed = std::string(10000, '[');
    EXPECT_EQ(SchemaCheck::check(schema, unclosed.c_str()).outcome, Outcome::TextNotJson);
}

}  // namespace
