/*
 * Checks how ConfigDocument reads, takes apart, fills in and writes the stored JSON document.
 * Texts go through parse, parseRequest or load into a caller's Json::Value, and a refusal has to
 * leave that value as it was, so several tests start from a known one. Other tests work on parsed
 * values: sinkEntries, sinkData and version read them, sinkDataSlot hands out a pointer into them,
 * and write puts them on disk. The tests share nothing but the constant kDocument, so their order
 * does not matter.
 */
#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <vector>

#include "ConfigDocument.h"
#include "FileReader.h"
#include "ParseJson.h"
#include "TempDir.h"

namespace {

using zqtest::parseJson;
using zqtest::TempDir;

// The three sinks differ in shape: "identity" has a number as filename and no type. Their names
// are not in sorted order, which matters for the order of the entries read back.
const char* const kDocument = R"({
    "version": "1.0",
    "configManager": { "sinks": {
        "ntp": { "filename": "/usr/lib/corvane/libhelvik.so", "type": "shared",
                 "data": { "server": [] } },
        "identity": { "filename": 5, "data": {} },
        "8021x": { "type": "script", "filename": "x.lua", "data": {} }
    } },
    "other": [1, 2]
})";

TEST(ConfigDocument, ParseKeepsTheDocumentWhenTheTextIsNotJson) {
    Json::Value document = parseJson(kDocument);
    const Json::Value before = document;
    std::string errors;
    EXPECT_FALSE(ConfigDocument::parse("{\"version\": ", document, errors));
    EXPECT_FALSE(errors.empty());
    EXPECT_EQ(document, before);
    // null is valid JSON, so it succeeds and replaces the document; a null document is therefore
    // no sign of failure.
    EXPECT_TRUE(ConfigDocument::parse("null", document, errors));
    EXPECT_TRUE(document.isNull());
}

TEST(ConfigDocument, ParseRefusesATextNestedTooDeeply) {
    Json::Value document = parseJson(kDocument);
    const Json::Value before = document;
    std::string errors;
    // The second and third texts are balanced and well formed, so depth is the one reason to
    // refuse them. The first never closes its brackets.
    for (const std::string& text : {std::string(100000, '['), std::string(5000, '[') + std::string(5000, ']'),
                                    "{\"a\": " + std::string(3000, '[') + std::string(3000, ']') + "}"}) {
        EXPECT_FALSE(ConfigDocument::parse(text, document, errors));
        EXPECT_FALSE(errors.empty());
        EXPECT_EQ(document, before);
    }
}

std::string repeated(const std::string& piece, size_t times) {
    std::string text;
    for (size_t i = 0; i < times; ++i) text += piece;
    return text;
}

TEST(ConfigDocument, RequestsAreOneWholeValueOfLimitedSize) {
    using Result = ConfigDocument::RequestResult;
    // The frame around the x's takes 9 bytes, so this text is MAX_TEXT_BYTES + 9 long.
    const std::string big = R"({"a": ")" + std::string(ConfigDocument::MAX_TEXT_BYTES, 'x') + "\"}";
    // MAX_TEXT_BYTES - 10 plus the 9 bytes of the frame is one byte below the limit.
    const std::string justFits = R"({"a": ")" +
                                 std::string(ConfigDocument::MAX_TEXT_BYTES - 10, 'x') + "\"}";
    // Structure counts as size too: 19998 commas in one array pass, 20000 do not, nor do 10000
    // commas with 10001 opening brackets. Commas inside a string are free, also after an escaped
    // quote, which does not end the string. The 100000 open brackets must come out as TooLarge,
    // not NotJson, so the count has to come before the parser's verdict.
    const std::vector<std::pair<std::string, Result>> cases = {
        {R"({"a": 1})", Result::Parsed},
        {" \n{\"a\": 1}\n\t ", Result::Parsed},
        {"null", Result::Parsed},
        {justFits, Result::Parsed},
        {R"({"a": 1}{"b": 2})", Result::NotJson},
        {R"({"a": 1} x)", Result::NotJson},
        {R"({"a": 1}])", Result::NotJson},
        {"1 2", Result::NotJson},
        {"", Result::NotJson},
        {std::string(100000, '['), Result::TooLarge},
        // Nested no deeper than real changes need.
        {std::string(30, '[') + "1" + std::string(30, ']'), Result::Parsed},
        {std::string(40, '[') + "1" + std::string(40, ']'), Result::NotJson},
        {big, Result::TooLarge},
        // Many small values cost more than many bytes.
        {"[" + repeated("1,", 19998) + "1]", Result::Parsed},
        {"[" + repeated("1,", 20000) + "1]", Result::TooLarge},
        {"[" + repeated("[],", 10000) + "1]", Result::TooLarge},
        {R"(["a,b,c[{", ")" + repeated(",", 30000) + R"("])", Result::Parsed},
        {std::string("[\"\\\"") + repeated(",", 30000) + "\"]", Result::Parsed},
        {R"({"a": "x\u0000y"})", Result::HoldsNul},
        {R"({"a": ["ok", {"b": "\u0000"}]})", Result::HoldsNul},
        {R"({"a\u0000b": 1})", Result::HoldsNul},
        {R"("\u0000")", Result::HoldsNul},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first.substr(0, 60));
        // A known value stands in the document beforehand, so a refusal that wrote into it would
        // show, also for HoldsNul, where the text itself is valid JSON.
        Json::Value document = parseJson(R"({"kept": true})");
        std::string errors;
        EXPECT_EQ(ConfigDocument::parseRequest(c.first, document, errors), c.second);
        if (c.second == Result::Parsed) {
            EXPECT_TRUE(errors.empty()) << errors;
        } else {
            EXPECT_FALSE(errors.empty());
            EXPECT_EQ(document, parseJson(R"({"kept": true})"));
        }
    }
}

TEST(ConfigDocument, SomeNamesShowsTheFirstFiveCutShort) {
    EXPECT_EQ(ConfigDocument::someNames({}), "");
    EXPECT_EQ(ConfigDocument::someNames({"a"}), "a");
    EXPECT_EQ(ConfigDocument::someNames({"a", "b", "c", "d", "e"}), "a, b, c, d, e");
    EXPECT_EQ(ConfigDocument::someNames({"a", "b", "c", "d", "e", "f"}), "a, b, c, d, e, ...");
    EXPECT_EQ(ConfigDocument::someNames({std::string(100, 'n')}), std::string(64, 'n'));
}

TEST(ConfigDocument, LoadTellsUnreadableFromNotRegularFromTooLargeFromNotJson) {
    TempDir dir;
    Json::Value document(5);
    std::string errors;
    EXPECT_EQ(ConfigDocument::load(dir / "absent.json", document, errors),
              ConfigDocument::LoadResult::Unreadable);
    // No writer opens the fifo, so a load that opened it in blocking mode would hang here instead
    // of answering NotRegular.
    const std::string fifo = dir / "fifo.json";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& special : {fifo, dir.path(), std::string("/dev/zero")})
        EXPECT_EQ(ConfigDocument::load(special, document, errors),
                  ConfigDocument::LoadResult::NotRegular)
            << special;
    std::string padded = kDocument;
    // Trailing spaces are legal in JSON, so at MAX_READ_BYTES + 1 the size alone is the reason for
    // the refusal; one byte less, below, still loads.
    padded.append(ConfigDocument::MAX_READ_BYTES + 1 - padded.size(), ' ');
    EXPECT_EQ(ConfigDocument::load(dir.write("large.json", padded), document, errors),
              ConfigDocument::LoadResult::TooLarge);
    padded.pop_back();
    EXPECT_EQ(ConfigDocument::load(dir.write("largest.json", padded), document, errors),
              ConfigDocument::LoadResult::Loaded);
    // The previous load replaced the document, so a marker value goes in before checking that a
    // refused load leaves it alone.
    document = Json::Value(5);
    EXPECT_EQ(ConfigDocument::load(dir.write("bad.json", "{,}"), document, errors),
              ConfigDocument::LoadResult::NotJson);
    EXPECT_EQ(document, Json::Value(5));
    EXPECT_EQ(ConfigDocument::load(dir.write("good.json", kDocument), document, errors),
              ConfigDocument::LoadResult::Loaded);
    EXPECT_EQ(document, parseJson(kDocument));
}

TEST(ConfigDocument, ReadsVersionAndSinkEntriesOfAnyShape) {
    const Json::Value document = parseJson(kDocument);
    EXPECT_EQ(ConfigDocument::version(document), "1.0");
    // Json::Value keeps object members sorted by name, so "8021x" comes first although it is last
    // in the text.
    const std::vector<ConfigDocument::SinkEntry> entries = ConfigDocument::sinkEntries(document);
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].name, "8021x");
    EXPECT_EQ(entries[0].type, "script");
    EXPECT_EQ(entries[1].name, "identity");
    EXPECT_EQ(entries[1].type, "");
    // The filename is the number 5 here: a member that is not a string reads as empty, like a
    // missing one.
    EXPECT_EQ(entries[1].filename, "");
    EXPECT_EQ(entries[2].name, "ntp");
    EXPECT_EQ(entries[2].filename, "/usr/lib/corvane/libhelvik.so");
    ASSERT_NE(ConfigDocument::sinkData(document, "ntp"), nullptr);
    EXPECT_EQ(*ConfigDocument::sinkData(document, "ntp"), parseJson(R"({"server": []})"));
    EXPECT_EQ(ConfigDocument::sinkData(document, "absent"), nullptr);

    for (const char* text : {"null", "[]", "\"text\"", "5", R"({"version": 2})",
                             R"({"configManager": []})", R"({"configManager": {"sinks": 1}})"}) {
        SCOPED_TRACE(text);
        const Json::Value odd = parseJson(text);
        EXPECT_EQ(ConfigDocument::version(odd), "");
        EXPECT_TRUE(ConfigDocument::sinkEntries(odd).empty());
        EXPECT_EQ(ConfigDocument::sinkData(odd, "ntp"), nullptr);
    }
}

TEST(ConfigDocument, DataSlotIsCreatedOnlyWhereTheShapeAllowsIt) {
    struct Case {
        const char* document;
        const char* after;  ///< null: refused, document unchanged
    };
    // A missing or null member on the way to the slot is created; a member of another type refuses
    // the call. An existing data object is kept, while a text or an array there is refused. The
    // document itself must already be an object: null at the top is not filled in.
    const std::vector<Case> cases = {
        {"{}", R"({"configManager": {"sinks": {"ntp": {"data": null}}}})"},
        {R"({"configManager": null})", R"({"configManager": {"sinks": {"ntp": {"data": null}}}})"},
        {R"({"configManager": {"sinks": {"ntp": {"type": "shared", "data": {"a": 1}}}}})",
         R"({"configManager": {"sinks": {"ntp": {"type": "shared", "data": {"a": 1}}}}})"},
        {"null", nullptr},
        {"[]", nullptr},
        {R"({"configManager": 5})", nullptr},
        {R"({"configManager": {"sinks": []}})", nullptr},
        {R"({"configManager": {"sinks": {"ntp": "text"}}})", nullptr},
        {R"({"configManager": {"sinks": {"ntp": {"data": "text"}}}})", nullptr},
        {R"({"configManager": {"sinks": {"ntp": {"data": [1]}}}})", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.document);
        Json::Value document = parseJson(c.document);
        Json::Value* slot = ConfigDocument::sinkDataSlot(document, "ntp");
        if (!c.after) {
            EXPECT_EQ(slot, nullptr);
            // A refusal must not leave half a path behind, such as an added "ntp" without its
            // data.
            EXPECT_EQ(document, parseJson(c.document));
            continue;
        }
        ASSERT_NE(slot, nullptr);
        EXPECT_EQ(document, parseJson(c.after));
        *slot = parseJson(R"({"b": 2})");
        EXPECT_EQ(*ConfigDocument::sinkData(document, "ntp"), parseJson(R"({"b": 2})"));
    }
}

TEST(ConfigDocument, WriteReplacesTheFileWithTheStyledTextForItsOwnerOnly) {
    TempDir dir;
    const std::string path = dir.write("current.json", "old");
    // The wider mode on the old file shows that write narrows the mode as well as replacing the
    // content.
    chmod(path.c_str(), 0644);
    const Json::Value document = parseJson(kDocument);
    ASSERT_TRUE(ConfigDocument::write(path, document));
    std::string content;
    ASSERT_TRUE(FileReader::read(path, content));
    EXPECT_EQ(content, document.toStyledString());
    EXPECT_EQ(content, ConfigDocument::styledText(document));
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_FALSE(ConfigDocument::write(dir.path(), document));
}

}  // namespace
