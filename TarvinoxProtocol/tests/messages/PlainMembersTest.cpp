#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include "TestMessages.h"

namespace {

using messagestest::CmdMessage;

// Objects of plain strings are read without the JSON library: each case must read as the
// library reads it (later duplicates win, members in byte order of their names, escapes,
// blanks and text after the object as the library takes them).
TEST(FromJson, PlainStringObjectsReadAsTheLibraryReadsThem) {
    struct Case {
        const char* text;
        bool ok;
        const char* a;  // nullptr: absent; "a": never given
        const char* b;
    };
    const Case cases[] = {
        {R"({"a":"1","b":"2"})", true, "1", "2"},
        {R"( { "b" : "x y" ,	"a" : "" } )", true, "", "x y"},
        {R"({})", true, "a", "b"},
        {R"({"a":"1","a":"2"})", true, "2", "b"},
        {R"({"a":"1","A":"2"})", true, "1", "b"},   // "A" sorts first, "a" is set last
        {R"({"A":"2","a":"1","A":"3"})", true, "1", "b"},
        {R"({"a":"x\"y","b":"\u0041"})", true, "x\"y", "A"},
        {R"({"a":"1"} trailing)", true, "1", "b"},
        {"{\"a\":\"\xc3\xa8\"}", true, "\xc3\xa8", "b"},
        {R"({"a":"1","b":2})", true, "1", "2"},
        {R"({"a":"1",})", true, "1", "b"},
        {R"({"a":"1")", false, "a", "b"},
        {R"({"a" "1"})", false, "a", "b"},
        {R"({"a":"1)", false, "a", "b"},
        // Plain texts that are not objects of strings alone go to the library.
        {R"({"a":"1","b":null})", true, "1", ""},
        {R"({"a":{"x":"1"},"b":"2"})", true, "a", "2"},
        {R"({"a":["1"],"b":"2"})", true, "a", "2"},
        {R"([{"a":"1"}])", false, "a", "b"},
    };
    // Past a handful of members the reader sorts them another way: the same rules hold.
    std::string many = "{";
    for (int i = 0; i < 40; ++i) many += "\"z" + std::to_string(i) + "\":\"" + std::to_string(i) + "\",";
    many += R"("a":"1","b":"2","A":"4","a":"3"})";
    std::vector<Case> table(std::begin(cases), std::end(cases));
    table.push_back({many.c_str(), true, "3", "2"});
    for (const Case& c : table) {
        CmdMessage message;
        std::string error;
        EXPECT_EQ(message.FromJson(true, c.text, error), c.ok) << c.text;
        EXPECT_STREQ(message.GetParameter("a"), c.a) << c.text;
        EXPECT_STREQ(message.GetParameter("b"), c.b) << c.text;
    }
}

}  // namespace
