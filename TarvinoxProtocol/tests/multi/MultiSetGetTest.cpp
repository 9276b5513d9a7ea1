/*
 * Exercises the messages that carry many path values in one line. AddValue or FromNetworkFormat
 * turns a path into a parent and a name and files the entry under its parent, and ToNetworkFormat
 * gathers those entries into path objects and groups. The word and the direction decide whether
 * values travel or just names, so the same entries are written for several words, as command and
 * as reply. Entries prints one entry a line as parent, name, value, list flag, format, error and
 * path, with ~ for what is absent. Reading faults, the size limits, comparison of queued messages
 * and cloning through the line rest on the same stored entries.
 */
#include <gtest/gtest.h>

#include <json/value.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Bye.h"
#include "Formatter.h"
#include "JsonText.h"
#include "LineRefused.h"
#include "MachineParser.h"
#include "MessageBuilder.h"
#include "MultiGetValue.h"
#include "MultiSetValue.h"
#include "MultiValueLine.h"
#include "MultiTestSupport.h"
#include "PlainJson.h"

namespace {

using multitest::Entries;
using multitest::WordMessage;
using Tarvinox::MultiGetValue;
using Tarvinox::MultiSetGetWorker;
using Tarvinox::MultiSetValue;

// Values of one parent share an object: gain and mute of /channel/1 sit in one "value". The gain
// of /channel/2 has a format, for which a group has no place, so it becomes an item with its full
// path.
const char* const kSetLine =
    R"(set [{"path":"/channel/1","value":{"gain":"-10","mute":"1"}},)"
    R"({"format":"dB","path":"/channel/2/gain","value":"-3"},{"path":"/setup","value":{"modes":["a","b"]}}])";
// The names-only form of the same entries. Nothing is grouped, the format stays because it is part
// of what is asked for, and the values are dropped.
const char* const kGetLine =
    R"(get [{"path":"/channel/1/gain"},{"path":"/channel/1/mute"},)"
    R"({"format":"dB","path":"/channel/2/gain"},{"path":"/setup/modes"}])";

// Four entries that cover a shared parent, a format and a list. The last argument marks "a,b" as a
// list, which is written as ["a","b"].
void AddExample(MultiSetGetWorker& message) {
    message.AddValue("/channel/1/gain", "-10", nullptr, nullptr, false);
    message.AddValue("/channel/1/mute", "1", nullptr, nullptr, false);
    message.AddValue("/channel/2/gain", "-3", "dB", nullptr, false);
    message.AddValue("/setup/modes", "a,b", nullptr, nullptr, true);
}

/// One entry /a/b = 1, for the tables of words.
void AddOne(MultiSetGetWorker& message) {
    message.AddValue("/a/b", "1", nullptr, nullptr, false);
}

TEST(MultiSetGet, WritesTheExampleLines) {
    MultiSetValue set(true);
    AddExample(set);
    EXPECT_EQ(set.ToNetworkFormat(true), kSetLine);
    // With false the line is written as a reply, which puts "@" before the word.
    EXPECT_EQ(set.ToNetworkFormat(false), std::string("@") + kSetLine);
    EXPECT_EQ(Entries(set),
              "/channel/1|gain|-10|~|~|~|/channel/1/gain\n"
              "/channel/1|mute|1|~|~|~|/channel/1/mute\n"
              "/channel/2|gain|-3|~|dB|~|/channel/2/gain\n"
              "/setup|modes|a,b|1|~|~|/setup/modes\n");

    MultiGetValue get(true);
    AddExample(get);
    EXPECT_EQ(get.ToNetworkFormat(true), kGetLine);
    // A get reply carries values and so equals the set line but for its word; substr(3) cuts off
    // "set".
    EXPECT_EQ(get.ToNetworkFormat(false), "@get" + std::string(kSetLine).substr(3));

    // What the senders write: the builder takes the class's own form.
    Tarvinox::MachineParser parser;
    Tarvinox::Formatter formatter(parser);
    EXPECT_EQ(Tarvinox::MessageBuilder(formatter).BuildMessage(get, true), kGetLine);
}

// A single item stands without the surrounding array. An error takes the place of the value as an
// object under the name, so the group keeps its shape and a reader can tell an error from a value.
TEST(MultiSetGet, OneValueIsWrittenBareAndAnErrorInsideItsGroup) {
    MultiGetValue command(true);
    command.AddValue("/channel/1/gain", nullptr, nullptr, nullptr, false);
    EXPECT_EQ(command.ToNetworkFormat(true), R"(get {"path":"/channel/1/gain"})");

    MultiGetValue reply(true);
    reply.AddValue("/channel/1/gain", nullptr, nullptr, "Path not found.", false);
    EXPECT_EQ(reply.ToNetworkFormat(false), R"(@get {"path":"/channel/1","value":{"gain":{"error":"Path not found."}}})");
    // Where names only travel, an errored entry is also its own item.
    EXPECT_EQ(reply.ToNetworkFormat(true),
              R"(get [{"error":"Path not found.","path":"/channel/1/gain"},)"
              R"({"path":"/channel/1","value":{"gain":{"error":"Path not found."}}}])");
}

// The line is written member by member: byte for byte what a JSON tree of it writes, for
// every word and direction.
TEST(MultiSetGet, WritesWhatAJsonTreeWrites) {
    // Collects entries that are easy to write differently: repeated names, names that differ in
    // case, the "default" format, empty list elements, an empty list, control characters and the
    // path "/". The literal "\xaf" "b" is in two pieces because a hex escape would otherwise take
    // the b as one more digit.
    const auto fill = [](MultiSetGetWorker& message) {
        message.AddValue("/b/y", "2", nullptr, nullptr, false);
        message.AddValue("/b/x", "1", "dB", nullptr, false);
        message.AddValue("/a/z", "old", nullptr, nullptr, false);
        message.AddValue("/a/z", nullptr, nullptr, "E", false);
        message.AddValue("/a/Z", "caf\xc3\xa9 \"q\"\n\x01", "default", nullptr, false);
        message.AddValue("/a/l", "x,,y", "hex", nullptr, true);
        message.AddValue("/a/e", "", nullptr, nullptr, true);
        message.AddValue("/a/ill", "a\xc3(b", nullptr, "bad \xff", false);
        message.AddValue("/", nullptr, nullptr, nullptr, false);
        // Names that are ill-formed UTF-8: written repaired, they take another place in
        // name order, and two that repair alike are one member.
        message.AddValue("/c/a\xaf" "b", "1", nullptr, nullptr, false);
        // This name is well-formed UTF-8 and keeps its bytes. As raw bytes 0xAF sorts before 0xD1,
        // but the name added before this one changes when it is repaired, so its place must be
        // found from the repaired form.
        message.AddValue("/c/a\xd1\x99", "2", nullptr, nullptr, false);
        // These three names differ in an ill-formed byte. The first spelling returns last, with
        // "5", so the order of adding and the order of the raw names disagree about which value
        // comes last.
        message.AddValue("/c/x\xfe", "3", nullptr, nullptr, false);
        message.AddValue("/c/x\xff", "4", nullptr, nullptr, false);
        message.AddValue("/c/x\xfe", "5", nullptr, nullptr, false);
    };
    for (const char* word : {"get", "set", "subscribe", "unsubscribe", "publish"}) {
        for (bool isCommand : {true, false}) {
            SCOPED_TRACE(std::string(word) + (isCommand ? " command" : " reply"));
            WordMessage message(word, true);
            fill(message);
            // The expected line is built from the very message under test, so a new entry in fill
            // needs no expected text of its own.
            EXPECT_EQ(message.ToNetworkFormat(isCommand), multitest::TreeLine(message, isCommand));
            // One entry is checked separately because a single item takes the other branch,
            // without the array brackets.
            WordMessage one(word, true);
            AddOne(one);
            EXPECT_EQ(one.ToNetworkFormat(isCommand), multitest::TreeLine(one, isCommand));
        }
    }
}

// No entries still leaves an object after the word, in both directions, which the reading side
// accepts as a message without values.
TEST(MultiSetGet, EmptyMessagesWriteAnEmptyObject) {
    EXPECT_EQ(MultiSetValue(true).ToNetworkFormat(true), "set {}");
    EXPECT_EQ(MultiGetValue(true).ToNetworkFormat(false), "@get {}");
    EXPECT_EQ(WordMessage("unsubscribe", true).ToNetworkFormat(true), "unsubscribe {}");
}

TEST(MultiSetGet, WhichWordsCarryValues) {
    const char* const names = R"({"path":"/a/b"})";
    const char* const values = R"({"path":"/a","value":{"b":"1"}})";
    // Get and subscribe send names as a command and values as a reply. Unsubscribe sends names
    // both ways, set and publish send values both ways. Case does not matter for this choice, yet
    // the word is written as it was spelled.
    const struct {
        const char* word;
        bool isCommand;
        const char* json;
    } cases[] = {
        {"get", true, names},          {"get", false, values},        {"GET", true, names},
        {"set", true, values},         {"set", false, values},        {"subscribe", true, names},
        {"Subscribe", true, names},    {"subscribe", false, values},  {"unsubscribe", true, names},
        {"unsubscribe", false, names}, {"UNSUBSCRIBE", false, names}, {"publish", true, values},
        {"publish", false, values},
    };
    for (const auto& c : cases) {
        WordMessage message(c.word, true);
        AddOne(message);
        EXPECT_EQ(message.ToNetworkFormat(c.isCommand), std::string(c.isCommand ? "" : "@") + c.word + " " + c.json)
            << c.word << " " << c.isCommand;
    }
}

TEST(MultiSetGet, SubscriptionWordsWithErrorsAndFormats) {
    auto fill = [](MultiSetGetWorker& message) {
        message.AddValue("/a/b", "1", nullptr, nullptr, false);
        message.AddValue("/a/c", "2", nullptr, "E", false);
        message.AddValue("/a/d", "5", "dB", nullptr, false);
    };
    // The errored /a/c appears twice: as an item of its own in place among the names, and in the
    // group that ends the parent. Its value "2" appears in neither.
    const std::string namesOnly =
        R"([{"path":"/a/b"},{"error":"E","path":"/a/c"},{"format":"dB","path":"/a/d"},)"
        R"({"path":"/a","value":{"c":{"error":"E"}}}])";
    // With values, b and c share the group and the error again replaces the "2". The formatted d
    // stands before the group of its parent although it was added last.
    const std::string withValues =
        R"([{"format":"dB","path":"/a/d","value":"5"},{"path":"/a","value":{"b":"1","c":{"error":"E"}}}])";

    WordMessage unsubscribe("unsubscribe", true);
    fill(unsubscribe);
    EXPECT_EQ(unsubscribe.ToNetworkFormat(true), "unsubscribe " + namesOnly);
    EXPECT_EQ(unsubscribe.ToNetworkFormat(false), "@unsubscribe " + namesOnly);

    WordMessage subscribe("subscribe", true);
    fill(subscribe);
    EXPECT_EQ(subscribe.ToNetworkFormat(true), "subscribe " + namesOnly);
    // The direction alone switches subscribe from the first text to the second, while unsubscribe
    // above writes the first for both.
    EXPECT_EQ(subscribe.ToNetworkFormat(false), "@subscribe " + withValues);

    WordMessage publish("publish", true);
    fill(publish);
    EXPECT_EQ(publish.ToNetworkFormat(true), "publish " + withValues);
}

/// The message's line is written within a limit of its own length, and not within one
/// less (leaving what it was given alone).
void ExpectWrittenWithinItsLength(const Tarvinox::MultiSetGetWorker& message, bool isCommand) {
    const std::string line = message.ToNetworkFormat(isCommand);
    // The text "kept" serves both calls: a success must replace it and not append to it, and a
    // failure must leave it as it is.
    std::string bounded = "kept";
    EXPECT_TRUE(message.WriteLine(isCommand, line.size(), bounded)) << line;
    EXPECT_EQ(bounded, line);
    bounded = "kept";
    EXPECT_FALSE(message.WriteLine(isCommand, line.size() - 1, bounded)) << line;
    EXPECT_EQ(bounded, "kept");
}

TEST(MultiSetGet, ValueForms) {
    // An empty format or "default" in any case counts as none and stays in the group, while
    // another format moves the entry to an item of its own. With the list flag the value is split
    // at commas, keeping blanks and empty parts, so "a," gives ["a",""]. An empty list is written
    // as null, but an empty plain value stays "".
    const struct {
        const char* value;
        const char* format;
        bool isFlags;
        const char* json;
    } cases[] = {
        {"1", nullptr, false, R"({"path":"/a","value":{"b":"1"}})"},
        {"1", "Default", false, R"({"path":"/a","value":{"b":"1"}})"},
        {"1", "DEFAULT", false, R"({"path":"/a","value":{"b":"1"}})"},
        {"1", "default", false, R"({"path":"/a","value":{"b":"1"}})"},
        {"1", "", false, R"({"path":"/a","value":{"b":"1"}})"},
        {"1", "dB", false, R"({"format":"dB","path":"/a/b","value":"1"})"},
        {nullptr, nullptr, false, R"({"path":"/a","value":{"b":null}})"},
        {nullptr, "hex", false, R"({"format":"hex","path":"/a/b","value":null})"},
        {"", nullptr, false, R"({"path":"/a","value":{"b":""}})"},
        {"", nullptr, true, R"({"path":"/a","value":{"b":null}})"},
        {nullptr, nullptr, true, R"({"path":"/a","value":{"b":null}})"},
        {"a,,b", nullptr, true, R"({"path":"/a","value":{"b":["a","","b"]}})"},
        {"a,", nullptr, true, R"({"path":"/a","value":{"b":["a",""]}})"},
        {" x , y", "raw", true, R"({"format":"raw","path":"/a/b","value":[" x "," y"]})"},
        {"a,b", nullptr, false, R"({"path":"/a","value":{"b":"a,b"}})"},
        {"say \"hi\"\n", nullptr, false, R"({"path":"/a","value":{"b":"say \"hi\"\n"}})"},
    };
    for (const auto& c : cases) {
        MultiSetValue message(true);
        message.AddValue("/a/b", c.value, c.format, nullptr, c.isFlags);
        EXPECT_EQ(message.ToNetworkFormat(true), std::string("set ") + c.json)
            << (c.value ? c.value : "(null)") << " " << (c.format ? c.format : "(null)");
        ExpectWrittenWithinItsLength(message, true);
    }
}

TEST(MultiSetGet, AValueIsWeighedAsItIsEscapedBeforeItIsWritten) {
    // Control characters take six bytes each once escaped: the value's own length would let
    // it into a line that has no room for it.
    const std::string controls(300, '\x01');
    const std::string name = "b";
    // Writes the same single value under a given limit. Over is asked after Finish, so the answer
    // covers the whole line with its closing part.
    const auto write = [&](std::size_t limit, bool& over) {
        // The entry holds pointers to name and controls, not copies made here, so both strings
        // must outlive the line; they are declared outside the lambda.
        std::vector<Tarvinox::MultiValueLine::Entry> entries = {{&name, controls.c_str(), nullptr, nullptr, false}};
        Tarvinox::MultiValueLine line("get", true, false, limit);
        line.AddGroup("/a", entries);
        std::string text = line.Finish();
        over = line.Over();
        return text;
    };
    bool over = false;
    // With npos as the limit nothing is refused, which gives the full length that the later calls
    // are measured against.
    const std::string whole = write(std::string::npos, over);
    ASSERT_FALSE(over);
    ASSERT_GT(whole.size(), 6 * controls.size());
    EXPECT_EQ(write(whole.size(), over), whole);
    EXPECT_FALSE(over);
    // Room for the value's own bytes, not for its escapes.
    const std::size_t before = whole.find("\\u0001");
    ASSERT_NE(before, std::string::npos);
    // This limit leaves 1000 bytes from the first escape on: enough for the 300 raw bytes, too few
    // for the 1800 escaped ones. A result shorter than 300 bytes shows that the value was left out
    // as a whole and not cut.
    EXPECT_LT(write(before + 1000, over).size(), controls.size()) << "the value is not written";
    EXPECT_TRUE(over);
}

TEST(MultiSetGet, GroupsOrderItemsBeforeTheirGroupAndKeepTheLastValueOfAName) {
    MultiSetValue message(true);
    // The parents are added in reverse order and are still written as /a before /b. Within /b the
    // formatted x comes before the group that holds y.
    message.AddValue("/b/y", "2", nullptr, nullptr, false);
    message.AddValue("/b/x", "1", "dB", nullptr, false);
    message.AddValue("/a/z", "old", nullptr, nullptr, false);
    message.AddValue("/a/z", "new", nullptr, nullptr, false);
    EXPECT_EQ(message.ToNetworkFormat(true),
              R"(set [{"path":"/a","value":{"z":"new"}},{"format":"dB","path":"/b/x","value":"1"},)"
              R"({"path":"/b","value":{"y":"2"}}])");
    ExpectWrittenWithinItsLength(message, true);
    // Both entries of the repeated name are kept.
    EXPECT_EQ(message.GetValues().at("/a").size(), 2u);

    // A value and an error of one name replace each other too.
    MultiSetValue mixed(true);
    std::string error;
    // Feeds both orders of a value and an error under one name. For b the error comes last and
    // wins, for c the value "2" does.
    ASSERT_TRUE(mixed.FromNetworkFormat(
        false, R"([{"path":"/a/b","value":"1"},{"path":"/a/b","error":"E"},{"path":"/a/c","error":"E"},)"
               R"({"path":"/a/c","value":"2"}])", error));
    EXPECT_EQ(mixed.ToNetworkFormat(false), R"(@set {"path":"/a","value":{"b":{"error":"E"},"c":"2"}})");
}

TEST(MultiSetGet, AddValueSplitsThePath) {
    // The path is cut at its last slash, so "/a/b" gives "/a" and "b", and "/a" gives "/" and "a".
    // A path without a slash has an empty parent. A trailing slash gives the name ".", so "/a/b/"
    // is written back as "/a/b/." by a get command.
    const struct {
        const char* path;
        const char* entry;
        const char* setLine;
        const char* getLine;
    } cases[] = {
        {"/a/b", "/a|b|1|~|~|~|/a/b\n", R"(set {"path":"/a","value":{"b":"1"}})", R"(get {"path":"/a/b"})"},
        {"/a", "/|a|1|~|~|~|/a\n", R"(set {"path":"/","value":{"a":"1"}})", R"(get {"path":"/a"})"},
        {"/", "/||1|~|~|~|/\n", R"(set {"path":"/","value":{"":"1"}})", R"(get {"path":"/"})"},
        {"abc", "|abc|1|~|~|~|abc\n", R"(set {"path":"","value":{"abc":"1"}})", R"(get {"path":"abc"})"},
        {"/a/b/", "/a/b|.|1|~|~|~|/a/b/\n", R"(set {"path":"/a/b","value":{".":"1"}})", R"(get {"path":"/a/b/."})"},
    };
    for (const auto& c : cases) {
        MultiSetValue set(true);
        set.AddValue(c.path, "1", nullptr, nullptr, false);
        EXPECT_EQ(Entries(set), c.entry) << c.path;
        EXPECT_EQ(set.ToNetworkFormat(true), c.setLine) << c.path;
        MultiGetValue get(true);
        get.AddValue(c.path, "1", nullptr, nullptr, false);
        EXPECT_EQ(get.ToNetworkFormat(true), c.getLine) << c.path;
    }
}

TEST(MultiSetGet, AddValueWithParentTakesEmptyFormatAndErrorAsAbsent) {
    MultiSetValue message(true);
    // This overload takes parent and name as given and splits nothing. A null path stays absent in
    // the entry and is not made up from the other two.
    message.AddValue(nullptr, "/p", "n", nullptr, "", "", false);
    message.AddValue("/p/m", "/p", "m", "v", "f", "e", true);
    EXPECT_EQ(Entries(message), "/p|n|~|~|~|~|~\n/p|m|v|1|f|e|/p/m\n");
}

TEST(MultiSetGet, ReadsTheExampleLinesBack) {
    MultiSetValue set(true);
    std::string error;
    ASSERT_TRUE(set.FromNetworkFormat(true, kSetLine, error)) << error;
    // Entries read from a group carry the path of the group in the last column, where AddValue
    // stored the full path. Writing builds the path from parent and name, so the line still comes
    // out the same.
    EXPECT_EQ(Entries(set),
              "/channel/1|gain|-10|~|~|~|/channel/1\n"
              "/channel/1|mute|1|~|~|~|/channel/1\n"
              "/channel/2|gain|-3|~|dB|~|/channel/2/gain\n"
              "/setup|modes|a,b|1|~|~|/setup\n");
    EXPECT_EQ(set.ToNetworkFormat(true), kSetLine);

    MultiGetValue get(true);
    ASSERT_TRUE(get.FromNetworkFormat(true, kGetLine, error)) << error;
    // A names-only line has no value for modes, so the list flag is gone as well after reading.
    EXPECT_EQ(Entries(get),
              "/channel/1|gain|~|~|~|~|/channel/1/gain\n"
              "/channel/1|mute|~|~|~|~|/channel/1/mute\n"
              "/channel/2|gain|~|~|dB|~|/channel/2/gain\n"
              "/setup|modes|~|~|~|~|/setup/modes\n");
    EXPECT_EQ(get.ToNetworkFormat(true), kGetLine);

    MultiGetValue reply(true);
    ASSERT_TRUE(reply.FromNetworkFormat(false, R"({"path":"/channel/1","value":{"gain":{"error":"Nope"}}})", error));
    EXPECT_EQ(Entries(reply), "/channel/1|gain|~|~|~|Nope|/channel/1\n");
}

TEST(MultiSetGet, ReadsSinglePathObjects) {
    // Scalars become text and a list becomes comma text with its flag, null elements being empty:
    // [1,true,null,"z"] reads as "1,true,,z". An empty list keeps the flag with an empty value, a
    // NUL ends the value, unknown members are ignored and a leading word is skipped. Unlike
    // AddValue, reading files "abc" under "/" and gives "/" the name "/".
    const struct {
        const char* json;
        const char* entries;
    } cases[] = {
        {R"({"path":"/a/b","value":"1"})", "/a|b|1|~|~|~|/a/b\n"},
        {R"({"path":"/a/b/","value":"1"})", "/a/b|.|1|~|~|~|/a/b/\n"},
        {R"({"path":"abc","value":"1"})", "/|abc|1|~|~|~|abc\n"},
        {R"({"path":"/","value":"1"})", "/|/|1|~|~|~|/\n"},
        {R"({"path":"/a/b","value":5})", "/a|b|5|~|~|~|/a/b\n"},
        {R"({"path":"/a/b","value":-2.5})", "/a|b|-2.5|~|~|~|/a/b\n"},
        {R"({"path":"/a/b","value":true})", "/a|b|true|~|~|~|/a/b\n"},
        {R"({"path":"/a/b","value":null,"format":null,"error":null})", "/a|b|~|~|~|~|/a/b\n"},
        {R"({"path":"/a/b","value":["x","y"]})", "/a|b|x,y|1|~|~|/a/b\n"},
        {R"({"path":"/a/b","value":[1,true,null,"z"]})", "/a|b|1,true,,z|1|~|~|/a/b\n"},
        {R"({"path":"/a/b","value":[]})", "/a|b||1|~|~|/a/b\n"},
        {R"({"path":"/a/b","format":"dB","error":"E"})", "/a|b|~|~|dB|E|/a/b\n"},
        {R"({"path":"/a/b","format":"","error":""})", "/a|b|~|~|~|~|/a/b\n"},
        {R"({"path":"/a/b","format":7,"extra":[1]})", "/a|b|~|~|7|~|/a/b\n"},
        {R"({"path":"/a/b","value":"v\u0000w"})", "/a|b|v|~|~|~|/a/b\n"},
        {R"([{"path":"/x/y"},{"path":"/a/b"}])", "/a|b|~|~|~|~|/a/b\n/x|y|~|~|~|~|/x/y\n"},
        {R"(set {"path":"/a/b","value":"1"})", "/a|b|1|~|~|~|/a/b\n"},
    };
    for (const auto& c : cases) {
        MultiSetValue message(true);
        std::string error;
        EXPECT_TRUE(message.FromNetworkFormat(true, c.json, error)) << c.json << ": " << error;
        EXPECT_EQ(Entries(message), c.entries) << c.json;
    }
}

// A path object of plain strings is read without a JSON tree: it must read exactly as the
// same object does with one more member that only the tree reads ("x":0, ignored), for
// every word, both directions, and the faults (no path, no name).
TEST(MultiSetGet, PlainStringObjectsReadAsThroughTheTree) {
    // The objects include ones that fail, repeated members, a member that differs in case, and
    // ill-formed UTF-8, since the two ways of reading must agree on faults as well as on results.
    const char* const objects[] = {
        R"({"path":"/a/b","value":"1"})",
        R"({ "value" : "x y" , "path" : "/a/b/" })",
        R"({"path":"abc","value":"1","format":"dB","error":"E"})",
        R"({"path":"/","value":"1"})",
        R"({"path":"","value":"1","format":"f"})",
        R"({"path":"/a/b","format":"","error":""})",
        R"({"path":"/a/b","value":"1","value":"2","Path":"/c/d"})",
        R"({"value":"1"})",
        "{\"path\":\"/a/\xC3(\",\"value\":\"\xC3(\xE2\x82\"}",
        R"(set {"path":"/a/b","value":"1"} trailing)",
        // Path objects with a value object, and arrays of path objects, are plain too.
        R"({"path":"/mix","value":{"gain":"3","mute":null,"b":"2","b":"1"}})",
        R"({"path":"/mix","value":{"gain":{"error":"E"},"list":["a",null,"c"],"bad":["a",["b"]]}})",
        R"({"path":"/mix","value":{"gain":{"error":["x"]}}})",
        R"({"path":"/mix","value":{}})",
        R"({"path":"/a/b","value":["x","y"]})",
        R"({"path":"/a/b","value":null,"format":null})",
        R"({"path":"/a/b","format":{"f":"1"}})",
        R"({"path":["/a/b"]})",
        R"([{"path":"/a/b"},{"path":"/a/c","format":"dB"},{"path":"/d","value":{"e":"1"}}])",
        R"([{"path":"/a/b"},null,{"path":"/a/c"}])",
        R"([{"path":"/a/b"},{"value":"1"},{"path":"/a/c"}])",
    };
    for (const char* word : {"set", "get", "subscribe", "unsubscribe"}) {
        for (const bool isCommand : {true, false}) {
            for (const char* object : objects) {
                const std::string plain(object);
                std::string tree = plain;
                // Puts the extra member right after the first brace, which also fits the rows that
                // begin with a word or an array: there it lands in the first path object.
                tree.insert(tree.find('{') + 1, R"("x":0,)");
                // The tree reads the same text once the plain reader leaves it.
                Tarvinox::PlainJson reader;
                // These two checks keep the comparison meaningful. If the plain reader took both
                // texts or neither, the two messages below would be read the same way and agree
                // without proving anything.
                EXPECT_TRUE(reader.Read(plain));
                EXPECT_FALSE(reader.Read(tree));
                WordMessage fast(word, true);
                WordMessage slow(word, true);
                std::string fastError;
                std::string slowError;
                SCOPED_TRACE(std::string(word) + (isCommand ? " command " : " reply ") + plain);
                // Compares the outcomes with each other and does not demand success, because
                // several of the objects are refused.
                EXPECT_EQ(fast.FromNetworkFormat(isCommand, plain, fastError),
                          slow.FromNetworkFormat(isCommand, tree, slowError));
                EXPECT_EQ(fastError, slowError);
                EXPECT_EQ(Entries(fast), Entries(slow));
                EXPECT_EQ(fast.ToNetworkFormat(isCommand), slow.ToNetworkFormat(isCommand));
            }
        }
    }
}

TEST(MultiSetGet, ThePathAloneIsWrittenBackDoubled) {
    MultiGetValue message(true);
    std::string error;
    // Reading gives "/" both as parent and as name, and writing joins the two. A path added
    // through AddValue has an empty name instead and is written as a single slash.
    ASSERT_TRUE(message.FromNetworkFormat(true, R"({"path":"/"})", error));
    EXPECT_EQ(message.ToNetworkFormat(true), R"(get {"path":"//"})");
}

TEST(MultiSetGet, ReadsGroupObjects) {
    MultiSetValue message(true);
    std::string error;
    ASSERT_TRUE(message.FromNetworkFormat(
        true,
        R"({"path":"/a","format":"dB","error":"outer","value":)"
        R"({"g":false,"b":5,"c":null,"d":["x","y"],"e":{"error":"bad"},"f":{},"h":{"error":""},"":"root"}})",
        error))
        << error;
    // Members of "value" become entries in name order, the empty name first. The outer "dB" and
    // "outer" show up in none of them: beside a value object they are not handed down. An object
    // member counts for its "error", so e has "bad", while f and h end up as entries without value
    // or error.
    EXPECT_EQ(Entries(message),
              "/a||root|~|~|~|/a\n"
              "/a|b|5|~|~|~|/a\n"
              "/a|c|~|~|~|~|/a\n"
              "/a|d|x,y|1|~|~|/a\n"
              "/a|e|~|~|~|bad|/a\n"
              "/a|f|~|~|~|~|/a\n"
              "/a|g|false|~|~|~|/a\n"
              "/a|h|~|~|~|~|/a\n");
}

TEST(MultiSetGet, EmptyPathsOnlyForSubscriptionCommands) {
    // An empty path means a whole object, which makes sense for a subscription. The replies of the
    // same words, and get, set and publish as commands, need a name and are refused. Case does not
    // matter.
    const struct {
        const char* word;
        bool isCommand;
        bool ok;
    } cases[] = {
        {"subscribe", true, true},    {"SUBSCRIBE", true, true},  {"unsubscribe", true, true},
        {"subscribe", false, false},  {"unsubscribe", false, false}, {"get", true, false},
        {"set", true, false},         {"publish", true, false},
    };
    for (const auto& c : cases) {
        WordMessage message(c.word, true);
        std::string error;
        EXPECT_EQ(message.FromNetworkFormat(c.isCommand, R"({"path":"","value":["a","b"],"format":"f"})", error), c.ok)
            << c.word << " " << c.isCommand;
        if (c.ok) {
            // A whole object: no name, and a subscription command reads no value.
            EXPECT_EQ(Entries(message), "||~|~|f|~|\n") << c.word;
        } else {
            EXPECT_EQ(error, "Path must contain a param or attr name") << c.word;
            EXPECT_EQ(Entries(message), "") << c.word;
        }
    }
}

TEST(MultiSetGet, ReadErrorsKeepWhatWasReadBefore) {
    // Reading stops at the first fault and keeps the entries made before it, so a false return
    // does not mean an empty message. In {"b":"1","c":[[1]],"d":"2"} b is stored, c fails and d is
    // not reached. An element that fails adds no entry of its own.
    const struct {
        const char* text;
        const char* error;
        const char* entries;
    } cases[] = {
        {R"([{"path":"/a/b","value":"1"},5])", "Array must contain objects", "/a|b|1|~|~|~|/a/b\n"},
        {R"([["x"]])", "Array must contain objects", ""},
        {R"([{"path":"/a/b"},{"value":"1"}])", "Objects must contain a path", "/a|b|~|~|~|~|/a/b\n"},
        {R"({"path":5,"value":"1"})", "Objects must contain a path", ""},
        {R"({"path":null})", "Objects must contain a path", ""},
        {R"({"value":{"b":"1"}})", "Objects must contain a path", ""},
        {R"({"path":""})", "Path must contain a param or attr name", ""},
        {R"([{"path":"/a/b"},{"path":"","value":"1"}])", "Path must contain a param or attr name",
         "/a|b|~|~|~|~|/a/b\n"},
        {R"({"path":"/a/b","value":["x",["y"]]})", "Array values must be strings or numbers", ""},
        {R"({"path":"/a/b","value":[{"x":1}]})", "Array values must be strings or numbers", ""},
        {R"({"path":"/a","value":{"b":"1","c":[[1]],"d":"2"}})", "Array values must be strings or numbers",
         "/a|b|1|~|~|~|/a\n"},
        {R"({"path":"/a/b","format":{"f":1}})", "Format and error must be strings or numbers", ""},
        {R"({"path":"/a/b","error":["e"]})", "Format and error must be strings or numbers", ""},
        {R"({"path":"/a","value":{"b":{"error":{"x":1}}}})", "Format and error must be strings or numbers", ""},
        {"hello", "No json root object or array found.", ""},
    };
    for (const auto& c : cases) {
        MultiSetValue message(true);
        std::string error;
        EXPECT_FALSE(message.FromNetworkFormat(true, c.text, error)) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
        EXPECT_EQ(Entries(message), c.entries) << c.text;
    }
}

TEST(MultiSetGet, BrokenJsonIsRefusedWithTheReadersText) {
    // The last text holds a complete path object and lacks just the closing bracket, yet it gives
    // no entries: the JSON must read as a whole before an entry is made. That differs from a fault
    // in well-formed JSON, which keeps earlier entries.
    for (const char* text : {R"({"path":)", "[", R"({"path" "/a/b"})", R"([{"path":"/a/b"})"}) {
        MultiSetValue message(true);
        std::string error;
        EXPECT_FALSE(message.FromNetworkFormat(true, text, error)) << text;
        // Asks just for some text, so the wording of the JSON reader may change without breaking
        // the test.
        EXPECT_FALSE(error.empty()) << text;
        EXPECT_TRUE(message.GetValues().empty()) << text;
    }
}

TEST(MultiSetGet, ArraysOfMorePathObjectsThanTheCapAreRefusedUnread) {
    const std::size_t cap = MultiSetGetWorker::kMaxValues;
    // Joins the given number of copies with commas. The end is "]" for a complete array or empty
    // for one that breaks off.
    const auto array = [](std::size_t objects, const std::string& object, const char* end) {
        std::string text = "[";
        for (std::size_t i = 0; i < objects; ++i) text += (i ? "," : "") + object;
        return text + end;
    };
    // A group without members gives no entry, so a cap that counted stored entries would let
    // through an array of these of any length.
    const std::string empty = R"({"path":"/a","value":{}})";
    // Exactly the cap passes and one more is refused. Elements that are not objects count too, as
    // the row of ones shows.
    const struct {
        std::string text;
        bool refused;
        bool read;
    } cases[] = {
        {array(cap, R"({"path":"/a/b"})", "]"), false, true},
        {array(cap + 1, R"({"path":"/a/b"})", "]"), true, false},
        // Path objects count even where they name no value.
        {array(cap + 1, empty, "]"), true, false},
        {"set " + array(cap + 1, "1", "]"), true, false},
        // Text that does not read as JSON stays a read error, however long.
        {array(cap + 1, R"({"path":"/a/b"})", ""), false, false},
        {array(cap + 1, R"({"path" "/a/b"})", "]"), false, false},
    };
    for (const auto& c : cases) {
        // Shows the first 40 characters and the length, since the full texts are too long for a
        // useful failure message.
        SCOPED_TRACE(c.text.substr(0, 40) + "... " + std::to_string(c.text.size()));
        MultiSetValue message(true);
        std::string error;
        // Too many elements are reported by an exception and broken JSON by a false return, so a
        // caller has to handle both ways.
        if (c.refused) {
            EXPECT_THROW(message.FromNetworkFormat(true, c.text, error), Tarvinox::LineRefused);
        } else {
            EXPECT_EQ(message.FromNetworkFormat(true, c.text, error), c.read) << error;
        }
        if (!c.read) {
            EXPECT_TRUE(message.GetValues().empty());
        }
    }
}

TEST(MultiSetGet, EmptyParametersGiveNoEntries) {
    // No text at all counts as no parameters and succeeds, just as an empty object or array does.
    // Other text without a JSON root, such as "hello", is an error.
    for (const char* text : {"{}", "[]", "", "  {}  ", "set {}"}) {
        for (bool isCommand : {true, false}) {
            MultiGetValue message(true);
            std::string error;
            EXPECT_TRUE(message.FromNetworkFormat(isCommand, text, error)) << text << ": " << error;
            EXPECT_TRUE(message.GetValues().empty()) << text;
        }
    }
}

TEST(MultiSetGet, ConvertsListsBothWays) {
    const MultiSetValue message(true);
    // A null pointer and an empty text both give a null value and not an empty array, which is why
    // an empty list is written as null.
    EXPECT_TRUE(message.ConvertCSVToArray(nullptr).isNull());
    EXPECT_TRUE(message.ConvertCSVToArray("").isNull());
    // Each row is converted to an array and back to the same text. One comma stands for two empty
    // elements, and blanks around elements are kept.
    const struct {
        const char* csv;
        const char* json;
    } cases[] = {
        {"a", R"(["a"])"},          {"a,b", R"(["a","b"])"},     {",", R"(["",""])"},
        {",a", R"(["","a"])"},      {"a,,b", R"(["a","","b"])"}, {" a , b ", R"([" a "," b "])"},
    };
    for (const auto& c : cases) {
        const Json::Value array = message.ConvertCSVToArray(c.csv);
        EXPECT_EQ(Tarvinox::JsonText::Compact(array), c.json) << c.csv;
        std::string csv;
        EXPECT_TRUE(message.ConvertArrayToCSV(array, csv));
        EXPECT_EQ(csv, c.csv);
    }

    Json::Value mixed(Json::arrayValue);
    mixed.append("a");
    mixed.append(1);
    mixed.append(true);
    mixed.append(Json::Value());
    mixed.append(2.5);
    // A marker that shows when the output is touched: an empty array succeeds and must overwrite
    // it with "".
    std::string csv = "unchanged";
    EXPECT_TRUE(message.ConvertArrayToCSV(Json::Value(Json::arrayValue), csv));
    EXPECT_EQ(csv, "");
    EXPECT_TRUE(message.ConvertArrayToCSV(mixed, csv));
    EXPECT_EQ(csv, "a,1,true,,2.5");

    Json::Value nested(Json::arrayValue);
    // A good element comes before the nested array, so the unchanged text below shows that a
    // failed conversion leaves no partial "a" behind.
    nested.append("a");
    nested.append(Json::Value(Json::arrayValue));
    csv = "unchanged";
    EXPECT_FALSE(message.ConvertArrayToCSV(nested, csv));
    Json::Value object(Json::objectValue);
    object["a"] = "x";
    EXPECT_FALSE(message.ConvertArrayToCSV(object, csv));
    EXPECT_FALSE(message.ConvertArrayToCSV(Json::Value("x"), csv));
    EXPECT_EQ(csv, "unchanged");
}

TEST(MultiSetGet, ComparesStringsAndEntries) {
    const MultiSetValue message(true);
    // Two null pointers are equal, one null differs from a text, and letters compare without
    // regard to case.
    EXPECT_TRUE(message.CompareStrings(nullptr, nullptr));
    EXPECT_FALSE(message.CompareStrings(nullptr, "a"));
    EXPECT_FALSE(message.CompareStrings("a", nullptr));
    EXPECT_TRUE(message.CompareStrings("Gain", "gAIN"));
    EXPECT_FALSE(message.CompareStrings("gain", "gains"));

    MultiSetValue entries(true);
    // The names b and B have the same parent and land in one list in the order added, which lets
    // the entries be picked by position below.
    entries.AddValue("/a/b", "1", "dB", nullptr, false);
    entries.AddValue("/a/B", "2", "DB", "err", true);
    entries.AddValue("/a/b", "1", nullptr, nullptr, false);
    const auto& list = entries.GetValues().at("/a");
    auto it = list.begin();
    const Tarvinox::MultiValueEntry& first = *it++;
    const Tarvinox::MultiValueEntry& second = *it++;
    const Tarvinox::MultiValueEntry& third = *it;
    // The first two differ in value, error, list flag and the case of name and format, and still
    // count as the same parameter. The third equals the first except for its missing format, and
    // that alone makes it different.
    EXPECT_TRUE(message.CompareParams(first, second));
    EXPECT_FALSE(message.CompareParams(first, third));
}

TEST(MultiSetGet, StructureDecidesReplacement) {
    // Builds a message whose values are all "v", so paths, formats and the constructor's flag are
    // what sets the results apart. The flag decides whether the message may be matched by Compare
    // at all.
    auto make = [](bool decimate, std::initializer_list<std::pair<const char*, const char*>> pathsAndFormats) {
        auto message = std::make_unique<MultiSetValue>(decimate);
        for (const auto& pathAndFormat : pathsAndFormats) {
            message->AddValue(pathAndFormat.first, "v", pathAndFormat.second, nullptr, false);
        }
        return message;
    };
    const auto queued = make(true, {{"/a/b", nullptr}, {"/a/c", "dB"}, {"/x/y", nullptr}});

    MultiSetValue otherValues(false);
    // Values, an error, a list flag and the case of "DB" and "Y" differ from the queued message,
    // none of which belongs to the structure.
    otherValues.AddValue("/a/b", "other", nullptr, "with an error", true);
    otherValues.AddValue("/a/c", nullptr, "DB", nullptr, false);
    otherValues.AddValue("/x/Y", "1", nullptr, nullptr, false);
    EXPECT_TRUE(queued->Compare(otherValues));
    // Only the first message's flag counts.
    EXPECT_FALSE(otherValues.Compare(*queued));

    // Each of these changes one thing: a format is missing, two entries of one parent are swapped,
    // a parent differs in case, an entry is missing, one is added, a parent has another name.
    // Names ignore case but parents do not.
    EXPECT_FALSE(queued->Compare(*make(true, {{"/a/b", nullptr}, {"/a/c", nullptr}, {"/x/y", nullptr}})));
    EXPECT_FALSE(queued->Compare(*make(true, {{"/a/c", "dB"}, {"/a/b", nullptr}, {"/x/y", nullptr}})));
    EXPECT_FALSE(queued->Compare(*make(true, {{"/a/b", nullptr}, {"/a/c", "dB"}, {"/X/y", nullptr}})));
    EXPECT_FALSE(queued->Compare(*make(true, {{"/a/b", nullptr}, {"/a/c", "dB"}})));
    EXPECT_FALSE(queued->Compare(*make(true, {{"/a/b", nullptr}, {"/a/c", "dB"}, {"/x/y", nullptr}, {"/x/z", nullptr}})));
    EXPECT_FALSE(queued->Compare(*make(true, {{"/a/b", nullptr}, {"/a/c", "dB"}, {"/z/y", nullptr}})));
    // The other message has the flag off and still matches, since the flag of the queued one is
    // what counts.
    EXPECT_TRUE(queued->Compare(*make(false, {{"/a/b", nullptr}, {"/a/c", "dB"}, {"/x/y", nullptr}})));

    EXPECT_TRUE(MultiSetValue(true).Compare(MultiSetValue(false)));
    EXPECT_FALSE(MultiSetValue(false).Compare(MultiSetValue(true)));

    // The word is part of the comparison; CompareStructure alone looks at the entries.
    MultiGetValue get(true);
    get.AddValue("/a/b", nullptr, nullptr, nullptr, false);
    const auto set = make(true, {{"/a/b", nullptr}});
    EXPECT_FALSE(set->Compare(get));
    EXPECT_TRUE(set->CompareStructure(get));
    // A message of an unrelated class is answered with false, so a caller need not check the class
    // first.
    EXPECT_FALSE(MultiSetValue(true).CompareStructure(Tarvinox::Bye()));
}

TEST(MultiSetGet, CopiesAreReadBackFromTheLineAndReplaceable) {
    // The flag is off here on purpose: the copy matches the original but not the reverse, which
    // shows that Clone turns the flag on and does not carry it over.
    MultiSetValue original(false);
    AddExample(original);
    std::unique_ptr<Tarvinox::Message> copy(original.Clone());
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(dynamic_cast<MultiSetValue*>(copy.get()), nullptr);
    EXPECT_EQ(copy->ToNetworkFormat(true), kSetLine);
    EXPECT_TRUE(copy->Compare(original));
    EXPECT_FALSE(original.Compare(*copy));

    MultiGetValue reply(true);
    // Must be set before Clone, which copies by writing and reading the line. As a reply the get
    // line carries values, so they survive the copy.
    reply.SetIsReply(true);
    AddExample(reply);
    std::unique_ptr<Tarvinox::Message> replyCopy(reply.Clone());
    ASSERT_NE(replyCopy, nullptr);
    EXPECT_TRUE(replyCopy->GetIsReply());
    EXPECT_EQ(replyCopy->ToNetworkFormat(false), reply.ToNetworkFormat(false));

    // A "get" command carries names only, so its copy has none of the values.
    MultiGetValue command(true);
    AddExample(command);
    std::unique_ptr<Tarvinox::Message> commandCopy(command.Clone());
    ASSERT_NE(commandCopy, nullptr);
    EXPECT_EQ(commandCopy->ToNetworkFormat(true), kGetLine);
    // The copy lost its values but kept paths and formats, and Compare looks at no more than those
    // and the word.
    EXPECT_TRUE(commandCopy->Compare(command));

    // The empty line "get {}" has to read back without an error for this copy to exist.
    std::unique_ptr<Tarvinox::Message> emptyCopy(MultiGetValue(true).Clone());
    ASSERT_NE(emptyCopy, nullptr);
    EXPECT_EQ(emptyCopy->ToNetworkFormat(true), "get {}");
}

TEST(MultiSetGet, FactoriesMakeReplaceableMessagesOfTheirOwnWord) {
    const MultiSetValue set(false);
    // NewInstance hands over a raw pointer that the caller must delete, hence the unique_ptr. Made
    // from a message with the flag off, the new one matches it, so its own flag is on.
    std::unique_ptr<Tarvinox::Message> made(set.NewInstance());
    ASSERT_NE(dynamic_cast<MultiSetValue*>(made.get()), nullptr);
    EXPECT_TRUE(made->Compare(set));
    // Factory is called on a temporary that is gone after this statement, so the new message must
    // not depend on the one that made it.
    std::unique_ptr<MultiSetGetWorker> factored(MultiGetValue(false).Factory());
    ASSERT_NE(dynamic_cast<MultiGetValue*>(factored.get()), nullptr);
    EXPECT_STREQ(factored->CommandName(), "get");
    EXPECT_EQ(factored->MessageType(), Tarvinox::Message::FIXED_ORDER);
    EXPECT_EQ(factored->AllParameterNames(),
              (std::vector<std::string>{"path", "name", "value", "IsFlags", "format", "error"}));
}

}  // namespace
