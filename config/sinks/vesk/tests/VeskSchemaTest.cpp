// The identity sink's schema as installed: the four texts, nothing else.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SchemaCheck.h"

namespace {

// The length limits are tested on both sides: 256 and 257 characters for the name, 1024 and 1025
// for the description. The escapes stand in raw strings, so "\n" reaches the JSON parser as an
// escape and the control character exists only after parsing. The text is therefore well-formed
// JSON, and it is the schema that has to refuse it.
TEST(VeskSchema, TextsWithoutControlCharacters) {
    struct Case {
        std::string data;
        bool valid;
    };
    const std::vector<Case> cases = {
        {R"({"name": "cam", "location": "hall", "venue": "arena", "description": "north"})", true},
        {R"({"name": ""})", true},
        {"{}", true},
        {R"({"description": "Caméra – \"Nord\" ; $(x) `y`"})", true},
        {R"({"name": ")" + std::string(256, 'n') + R"("})", true},
        {R"({"name": ")" + std::string(257, 'n') + R"("})", false},
        {R"({"description": ")" + std::string(1024, 'd') + R"("})", true},
        {R"({"description": ")" + std::string(1025, 'd') + R"("})", false},
        {R"({"name": "a\nb"})", false},
        {R"({"name": "a\rb"})", false},
        {R"({"name": "a\tb"})", false},
        {R"({"name": "a\u001fb"})", false},
        {R"({"name": "a\u007fb"})", false},
        {R"({"name": null})", false},
        {R"({"name": 5})", false},
        {R"({"serialnumber": "1"})", false},
        {R"({"version": "1"})", false},
        {R"({"other": "1"})", false},
        {"[]", false},
    };
    for (const Case& c : cases) {
        // Names the failing case by its data, since all cases share the one expectation below.
        SCOPED_TRACE(c.data);
        EXPECT_EQ(SchemaCheck::check(VESK_SCHEMA, c.data.c_str()).valid(), c.valid);
    }
}

}  // namespace
