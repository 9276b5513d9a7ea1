/*
 * Checks the text forms of messages in both directions. Messages are filled by hand or read from a
 * line, then written by the new builder (a word and a JSON object) or the old one (a word and
 * bracketed, quoted values), and the result is compared character by character. Further tests
 * cover the layers below: the formatter's quoting, the search for JSON within a line, and how
 * parameters of different JSON types end up in fixed, numbered and free-form tables.
 */
#include <gtest/gtest.h>

#include <json/value.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Bye.h"
#include "CommandLineParser.h"
#include "ErrorParser.h"
#include "Formatter.h"
#include "JsonText.h"
#include "MachineParser.h"
#include "MessageBuilder.h"
#include "OldMessageBuilder.h"
#include "TestMessages.h"

namespace {

using namespace messagestest;
using Tarvinox::Message;

// The formatter takes the parser and the builder takes the formatter, so they are declared in that
// order and live until the text has been returned.
std::string Build(const Message& message, bool isCommand) {
    Tarvinox::MachineParser parser;
    Tarvinox::Formatter formatter(parser);
    Tarvinox::MessageBuilder builder(formatter);
    return builder.BuildMessage(message, isCommand);
}

// Same chain as Build, but with the builder that writes the bracketed form whatever the message
// offers.
std::string BuildOld(const Message& message, bool isCommand) {
    Tarvinox::MachineParser parser;
    Tarvinox::Formatter formatter(parser);
    Tarvinox::OldMessageBuilder builder(formatter);
    return builder.BuildMessage(message, isCommand);
}

TEST(WireForm, NewFormSortsMembersAndMarksReplies) {
    CmdMessage message;
    message.SetParameter("b", "2");
    message.SetParameter("a", "x");
    // The JSON members come out sorted by name, although the table lists b first and b was set
    // first.
    EXPECT_EQ(Build(message, true), R"(cmd {"a":"x","b":"2"})");
    EXPECT_EQ(Build(message, false), R"(@cmd {"a":"x","b":"2"})");
}

TEST(WireForm, NewFormLeavesPlaceholdersOut) {
    CmdMessage message;
    // An unset table parameter holds its own name as a placeholder, and such a value is not
    // written.
    EXPECT_EQ(message.ToJson(true), "cmd {}");
    message.SetParameter("a", "x");
    EXPECT_EQ(message.ToJson(true), R"(cmd {"a":"x"})");
    // A table parameter given its own name holds its placeholder again.
    message.SetParameter("a", "a");
    EXPECT_EQ(message.ToJson(true), "cmd {}");
}

TEST(WireForm, NewFormEscapesAsTheJsonLibrary) {
    CmdMessage message;
    message.SetParameter("a", "say \"hi\"\\\n\x01");
    message.SetParameter("b", "caf\xc3\xa9");
    EXPECT_EQ(message.ToJson(true), R"(cmd {"a":"say \"hi\"\\\n\u0001","b":"caf\u00e9"})");
}

TEST(WireForm, OldForm) {
    CmdMessage message;
    message.SetParameter("b", "2");
    message.SetParameter("a", "x");
    // The old form carries no names for this class, so the values must follow the table order, b
    // before a.
    EXPECT_EQ(BuildOld(message, true), R"(cmd [ "2" , "x" ] )");

    InOrderTestMessage inOrder;
    inOrder.SetParameter("b", "2");
    inOrder.SetParameter("a", "x");
    // An in-order message keeps the order in which values were set. Its reply writes each name
    // before its value, while its command writes the values alone.
    EXPECT_EQ(BuildOld(inOrder, false), R"(@disco [ "b" , "2" , "a" , "x" ] )");
    EXPECT_EQ(BuildOld(inOrder, true), R"(disco [ "2" , "x" ] )");
    // The opening bracket comes with the first value, so a message without values has just the
    // closing one.
    EXPECT_EQ(BuildOld(InOrderTestMessage(), true), "disco ] ");

    OldFormMessage quoted;
    quoted.SetParameter("b", "say \"hi\"");
    quoted.SetParameter("a", "back\\slash");
    // The new builder turns to the old form here, because this class returns an empty text from
    // ToNetworkFormat.
    EXPECT_EQ(Build(quoted, true), R"(cmd [ "say \"hi\"" , "back\\slash" ] )");
}

TEST(Formatter, WrapCharsFollowTheParser) {
    Tarvinox::MachineParser machine;
    Tarvinox::ErrorParser error;
    // Room for the three characters and the terminator; the x filling shows that the terminator
    // really is written.
    char chars[4] = {'x', 'x', 'x', 'x'};
    Tarvinox::Formatter(machine).MakeWrapChars(chars);
    // Blank, quote and backslash for the machine parser. The error parser below has none, and its
    // empty result must overwrite this text.
    EXPECT_STREQ(chars, " \"\\");
    Tarvinox::Formatter(error).MakeWrapChars(chars);
    EXPECT_STREQ(chars, "");
}

TEST(Formatter, WrapAndSeparate) {
    Tarvinox::MachineParser parser;
    const Tarvinox::Formatter formatter(parser);
    EXPECT_EQ(formatter.WrapAndSeparateParams({"cmd"}), "cmd ] ");
    // An empty value still counts as a value: it opens the bracket and is written as a pair of
    // quotes.
    EXPECT_EQ(formatter.WrapAndSeparateParams({"cmd", ""}), R"(cmd [ "" ] )");
    EXPECT_EQ(formatter.WrapAndSeparateParams({"cmd", "a", "b c"}), R"(cmd [ "a" , "b c" ] )");
    EXPECT_EQ(formatter.WrapAndSeparateParams({}), " ] ");
    EXPECT_EQ(formatter.WrapParam("a\"b\\c"), R"("a\"b\\c")");
}

TEST(WireForm, OldFormReadsBackThroughThePlainRule) {
    OldFormMessage message;
    message.SetParameter("b", "two words");
    message.SetParameter("a", "q\"uote");
    std::vector<std::string> words;
    Tarvinox::MachineParser parser;
    // The quotes keep "two words" together and the escaped quote is restored. The blank after the
    // closing bracket yields the empty last word.
    parser.ParseLine(Build(message, true), words, -1);
    // The plain rule splits at blanks only; the bracket and comma tokens stay as words.
    EXPECT_EQ(words, (std::vector<std::string>{"cmd", "[", "two words", ",", "q\"uote", "]", ""}));
}

TEST(ParseJson, Forms) {
    Json::Value root;
    std::string error;
    // Empty text is accepted as an empty object, so a command without parameters is no error,
    // whereas text without any bracket is refused.
    EXPECT_TRUE(Message::ParseJson("", root, error));
    EXPECT_TRUE(root.isObject());
    EXPECT_TRUE(root.empty());

    EXPECT_FALSE(Message::ParseJson("no brackets here", root, error));
    EXPECT_EQ(error, "No json root object or array found.");

    // Text before the first bracket and after the matching end is passed over, which lets a whole
    // line with its leading word be given.
    EXPECT_TRUE(Message::ParseJson(R"(garbage {"a":"1"} trailing)", root, error));
    EXPECT_EQ(root["a"].asString(), "1");
    EXPECT_TRUE(Message::ParseJson(R"(x [1,2])", root, error));
    EXPECT_TRUE(root.isArray());

    // Cleared first, so a non-empty error afterwards must come from this call.
    error.clear();
    EXPECT_FALSE(Message::ParseJson(R"({"a":)", root, error));
    EXPECT_FALSE(error.empty());

    // Deeper than the reader's stack limit: an error, never an exception.
    const std::string deep = std::string(5000, '[') + std::string(5000, ']');
    error.clear();
    EXPECT_FALSE(Message::ParseJson(deep, root, error));
    EXPECT_FALSE(error.empty());
}

TEST(FromJson, ScalarsBecomeTextUnknownNamesAreDropped) {
    CmdMessage message;
    std::string error;
    // Names match without regard to case, so "A" fills a. The number becomes text, and null
    // becomes an empty value, not the placeholder.
    EXPECT_TRUE(message.FromJson(true, R"({"A":5,"zz":true,"b":null})", error));
    EXPECT_STREQ(message.GetParameter("a"), "5");
    EXPECT_STREQ(message.GetParameter("b"), "");
    // Null means the message has no such parameter; a known but unset one gives its own name
    // instead.
    EXPECT_EQ(message.GetParameter("zz"), nullptr);

    CmdMessage fresh;
    EXPECT_TRUE(fresh.FromJson(true, "", error));
    EXPECT_STREQ(fresh.GetParameter("a"), "a");
    EXPECT_TRUE(fresh.FromJson(true, R"(garbage {"a":"1"})", error));
    EXPECT_STREQ(fresh.GetParameter("a"), "1");
    EXPECT_TRUE(fresh.FromJson(true, R"({"a":-0.5,"b":false})", error));
    EXPECT_STREQ(fresh.GetParameter("a"), "-0.5");
    EXPECT_STREQ(fresh.GetParameter("b"), "false");

    EXPECT_FALSE(fresh.FromJson(true, "nothing", error));
    EXPECT_EQ(error, "No json root object or array found.");
}

TEST(FromJson, PeerShapesNeverThrow) {
    CmdMessage message;
    std::string error;
    // Array and object members are skipped.
    EXPECT_TRUE(message.FromJson(true, R"({"a":[1],"b":{"x":1}})", error));
    EXPECT_STREQ(message.GetParameter("a"), "a");
    EXPECT_STREQ(message.GetParameter("b"), "b");
    // A root that is not an object is refused, so the caller can fall back to the old form.
    EXPECT_FALSE(message.FromJson(true, R"(["x"])", error));
    EXPECT_FALSE(message.FromJson(true, R"("x")", error));
}

TEST(VarArgsMessage, ReadsBackAutomaticValuesInNumberOrder) {
    VarArgsTestMessage message;
    std::string error;
    // Automatic values are ordered by number and then renumbered without gaps: 0, 1, 2, 10 become
    // p0 to p3, so "k" moves from p10 to p3. Sorting the names as text would put p10 before p2.
    // The unknown q is dropped.
    EXPECT_TRUE(message.FromJson(true, R"({"name":"n","p10":"k","p2":"c","p0":"a","p1":"b","q":"z"})", error));
    EXPECT_STREQ(message.GetParameter("name"), "n");
    EXPECT_STREQ(message.GetParameter("p0"), "a");
    EXPECT_STREQ(message.GetParameter("p1"), "b");
    EXPECT_STREQ(message.GetParameter("p2"), "c");
    EXPECT_STREQ(message.GetParameter("p3"), "k");
    EXPECT_EQ(message.GetParameter("q"), nullptr);
    EXPECT_FALSE(message.FromJson(true, "[1]", error));
}

TEST(ParameterContainer, ArgumentsMember) {
    // Fills a fresh message and returns just what ToNetworkParms adds, without the name parameter.
    const auto arguments = [](const std::function<void(ContainerTestMessage&)>& fill) {
        ContainerTestMessage message;
        fill(message);
        Json::Value root(Json::objectValue);
        message.ToNetworkParms(root);
        return Tarvinox::JsonText::Compact(root);
    };
    // The shape depends on the content: several ordered values give an array, a single one a bare
    // string, named ones an object, and none leaves the member out.
    EXPECT_EQ(arguments([](auto& m) { m.AddParameter("1"); m.AddParameter("2"); }), R"({"arguments":["1","2"]})");
    EXPECT_EQ(arguments([](auto& m) { m.AddParameter("1"); }), R"({"arguments":"1"})");
    EXPECT_EQ(arguments([](auto& m) { m.AddParameter("k", "v"); }), R"({"arguments":{"k":"v"}})");
    EXPECT_EQ(arguments([](auto&) {}), "{}");
}

TEST(ParameterContainer, FromNetworkParms) {
    // Parses any JSON value, bare scalars included, and hands it over as the arguments member
    // would be.
    const auto read = [](const std::string& text) {
        Json::Value value;
        std::string error;
        EXPECT_TRUE(Tarvinox::JsonText::Parse(text.data(), text.data() + text.size(), value, error)) << text;
        auto message = std::make_unique<ContainerTestMessage>();
        message->FromNetworkParms(value);
        return message;
    };
    auto named = read(R"({"k":null,"j":"1","n":[1],"o":{"x":1}})");
    // Null, array and object members are skipped, so j alone remains.
    EXPECT_EQ(named->GetNamedParms(), (std::map<std::string, std::string>{{"j", "1"}}));
    EXPECT_TRUE(named->GetOrderedParms().empty());
    auto ordered = read(R"(["a",2,[3],{"x":1},true])");
    // Nested values are skipped and the rest become text in their old order: 2 gives "2" and true
    // gives "true".
    EXPECT_EQ(ordered->GetOrderedParms(), (std::vector<std::string>{"a", "2", "true"}));
    EXPECT_EQ(read("7")->GetOrderedParms(), (std::vector<std::string>{"7"}));
    EXPECT_TRUE(read("null")->GetOrderedParms().empty());
}

TEST(ParameterContainerDeathTest, OneKindOfArgumentsOnly) {
    ContainerTestMessage named;
    named.AddParameter("k", "v");
    // One argument adds an ordered value, two add a named one, and mixing them ends the process.
    // The death runs in a child process whose error output must match the pattern, hence the
    // escaped parentheses.
    EXPECT_DEATH(named.AddParameter("x"), "_namedParms.empty\\(\\)");
    ContainerTestMessage ordered;
    ordered.AddParameter("x");
    EXPECT_DEATH(ordered.AddParameter("k", "v"), "_orderedParms.empty\\(\\)");
}

// Each line is read into a fresh message of its class and written back unchanged; the
// clone of the read message writes the same line again.
TEST(WireForm, LinesRoundTrip) {
    // Lines must be compact with sorted names, since the comparison is exact; as text, p10
    // therefore stands between p1 and p2. An automatic p0 holding "p0" is still written, unlike a
    // table parameter that holds its own name.
    const struct {
        Message* (*create)();
        const char* line;
    } cases[] = {
        {CreateCmdMessage, R"(cmd {})"},
        {CreateCmdMessage, R"(cmd {"a":"x","b":"2"})"},
        {CreateCmdMessage, R"(@cmd {"a":"x"})"},
        {CreateCmdMessage, R"(cmd {"a":"say \"hi\" \\ /","b":"caf\u00e9\n"})"},
        {CreateServiceMessage, R"(svc {"service":""})"},
        {CreatePathMessage, R"(get {"path":"/channel 1/gain"})"},
        {CreatePathMessage, R"(@get {"format":"dB","path":"/channel 1/gain","value":"-12.5"})"},
        {CreateVarArgsTestMessage, R"(alias {"name":"Mute1","p0":"ch1","p1":"5"})"},
        {CreateVarArgsTestMessage, R"(alias {"p0":"p0","p1":"-20"})"},
        {CreateVarArgsTestMessage, R"(@alias {"p0":"a","p1":"b","p10":"k","p2":"c","p3":"d","p4":"e","p5":"f","p6":"g","p7":"h","p8":"i","p9":"j"})"},
        {CreateContainerTestMessage, R"(call {"arguments":["1","2"],"name":"x"})"},
        {CreateContainerTestMessage, R"(call {"arguments":"1"})"},
        {CreateContainerTestMessage, R"(@call {"arguments":{"k":"v","l":"w"}})"},
        {CreateBye, R"(bye {})"},
        {CreateBye, R"(bye {"service":"tqln"})"},
        {CreateBye, R"(@bye {"service":"x y"})"},
    };
    for (const auto& c : cases) {
        const std::string line = c.line;
        // A leading @ marks a reply; the same flag steers reading, writing and the check of the
        // clone.
        const bool isCommand = line[0] != '@';
        std::unique_ptr<Message> message(c.create());
        message->SetIsReply(!isCommand);
        std::string error;
        ASSERT_TRUE(message->FromNetworkFormat(isCommand, line, error)) << line << ": " << error;
        EXPECT_EQ(Build(*message, isCommand), line);
        // Clone returns a new object that the caller owns. It must carry the reply flag as well as
        // the parameters.
        std::unique_ptr<Message> clone(message->Clone());
        ASSERT_NE(clone, nullptr) << line;
        EXPECT_EQ(clone->GetIsReply(), !isCommand);
        EXPECT_EQ(Build(*clone, isCommand), line);
    }
}

}  // namespace
