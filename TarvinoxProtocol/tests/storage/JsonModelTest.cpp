/*
 * Checks a JSON-backed parameter model from the outside: reads, writes, access rules, change
 * notices, child listings, added members and path spelling. Many tests walk a table of paths or
 * access texts and run each row through Read and Write, which turn a call that either answers or
 * throws into an Outcome that can be compared. Read calls Get and then holds tryGet and textSize
 * to the same result, so a table row covers three ways of reading. Log captures and value
 * recorders live only inside a test or helper, and they must exist before the call they watch.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <boost/filesystem/path.hpp>

#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "BadPathException.h"
#include "ConsoleLogCapture.h"
#include "JsonModel.h"
#include "JsonModelCaseInsensitive.h"
#include "ModelPath.h"
#include "ValueChangeRecorder.h"

namespace {

using pelstromtest::ValueChangeRecorder;
using sturmetest::ConsoleLogCapture;
using Tarvinox::BadPathException;
using Tarvinox::ChildLists;
using Tarvinox::JsonModel;
using Tarvinox::JsonModelCaseInsensitive;
using Tarvinox::ModelException;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::Not;

// Tests look for these as substrings, followed by the path in brackets, so a refused read of "/p"
// must log "TQD701E Path is writeonly in descriptor (/p)" somewhere in its line.
const char* const kNotFoundLog = "TQD701E Path not found in descriptor";
const char* const kWriteOnlyLog = "TQD701E Path is writeonly in descriptor";
const char* const kConstantLog = "TQD701E Path is constant in descriptor";
const char* const kReadOnlyLog = "TQD701E Path is readonly in descriptor";

// One parameter "/p" holding ".value" 1 and ".default" 5, with the given access text
// (none when null).
std::string ParameterWithAccess(const char* access) {
    // Both braces stay open here so that the access member can still be added to the inner object;
    // the return closes them. With "ro" the node ends in ".default": "5", ".access": "ro"}}. The
    // access text goes in unescaped, so a quote or backslash in it would break the JSON.
    std::string definition = R"({"p": {".type": "param", ".value": "1", ".default": "5")";
    if (access != nullptr) definition += std::string(R"(, ".access": ")") + access + "\"";
    return definition + "}}";
}

// Outcome of a read or write: the text read (or "" for an accepted write), or the log
// line of a refusal ("refused" when the refusal is not logged).
struct Outcome {
    // Tells how to read text: on acceptance it is an answer, on refusal it is a log line or the
    // word "refused".
    bool accepted;
    std::string text;
};

// The capture is opened before the read so that it holds what the refusal logs, and the returned
// text is a copy that outlives it. Exceptions other than BadPathException pass through and fail
// the calling test.
Outcome Get(const JsonModel& model, const std::string& path) {
    ConsoleLogCapture log(TarvinoxLog::kError);
    try {
        return {true, model.get(path)};
    } catch (const BadPathException& error) {
        // The exception must carry the path exactly as the caller spelled it, so "//MIX//Wo/"
        // comes back with its doubled slashes and capitals.
        EXPECT_EQ(error.Path(), path);
        const std::string& lines = log.Text();
        return {false, lines.empty() ? "refused" : lines};
    }
}

/// A captured log without the time stamps of its lines.
std::string WithoutStamps(const std::string& lines) {
    // Matches stamps shaped like "2024.01.31 12:00:00.123 ", including the blank after them. Two
    // refusals of one path are logged at different moments, so without this their lines could
    // differ in the stamp alone. Being static, the pattern is compiled once.
    static const std::regex stamp("[0-9]{4}\\.[0-9]{2}\\.[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}\\.[0-9]{3} ");
    return std::regex_replace(lines, stamp, "");
}

/// get's outcome, which tryGet must match: the same text, or false with the same log
/// line and its text untouched; textSize tells that text's length, logging nothing.
Outcome Read(const JsonModel& model, const std::string& path) {
    // Get closes its own capture before the next one opens, so the log below holds only what
    // tryGet and textSize write.
    const Outcome outcome = Get(model, path);
    ConsoleLogCapture log(TarvinoxLog::kError);
    // A marker that differs from the texts the tests store; finding it unchanged after a failure
    // proves that tryGet left its output argument alone.
    std::string text = "untouched";
    const bool found = model.tryGet(path, text);
    std::size_t size = 0;
    // Runs under the same capture as tryGet. If textSize logged a refusal too, the captured text
    // would hold more than the single line from Get and the comparison below would fail.
    EXPECT_EQ(model.textSize(path, size), found) << path;
    EXPECT_EQ(found, outcome.accepted) << path;
    if (found) {
        EXPECT_EQ(text, outcome.text) << path;
        EXPECT_EQ(size, text.size()) << path;
        EXPECT_EQ(log.Text(), "") << path;
    } else {
        EXPECT_EQ(text, "untouched") << path;
        // An empty log is mapped to "refused" just as in Get, so a refusal that logs nothing also
        // has to match. WithoutStamps leaves that word as it is.
        EXPECT_EQ(WithoutStamps(log.Text().empty() ? "refused" : log.Text()), WithoutStamps(outcome.text)) << path;
    }
    return outcome;
}

// Tries a write and reports it in the same form as Get. An accepted write returns whatever was
// logged, which lets the caller check that nothing was. The format is fixed to "fmt", the text the
// observer is later expected to receive.
Outcome Write(JsonModel& model, const std::string& path, const std::string& value,
              bool checkReadOnly) {
    ConsoleLogCapture log(TarvinoxLog::kError);
    try {
        model.set(path, value, "fmt", checkReadOnly);
        return {true, log.Text()};
    } catch (const BadPathException& error) {
        EXPECT_EQ(error.Path(), path);
        const std::string& lines = log.Text();
        return {false, lines.empty() ? "refused" : lines};
    }
}

// One access text with the results expected from it. Null pointers carry meaning here: a null read
// means refusal, while a null checkedLog or plainLog means that the write goes through. The value
// of notifies matters only where at least one kind of write is accepted, so it is not consulted
// for the constant rows.
struct AccessCase {
    const char* access;      // null: no ".access" member
    const char* read;        // text get answers, or null when refused
    const char* readLog;     // log of a refused read
    const char* checkedLog;  // log of a refused checked write, null when accepted
    const char* plainLog;    // log of a refused unchecked write, null when accepted
    bool notifies;           // accepted writes call the observer
};

TEST(JsonModel, AccessRulesAreSubstringTests) {
    // The rows show how markers combine. "RO" restricts nothing, since the match is
    // case-sensitive. "ro" stops checked writes only, "c" stops both kinds and makes reads answer
    // the default 5, and "wo" stops reads but not writes. In "wo,c" the read is refused as
    // write-only and the write as constant. "nsub" leaves access open but silences the observer.
    const AccessCase cases[] = {
        {nullptr, "1", nullptr, nullptr, nullptr, true},
        {"", "1", nullptr, nullptr, nullptr, true},
        {"rw", "1", nullptr, nullptr, nullptr, true},
        {"nvo", "1", nullptr, nullptr, nullptr, true},
        {"RO", "1", nullptr, nullptr, nullptr, true},
        {"ro", "1", nullptr, kReadOnlyLog, nullptr, true},
        {"ro,nvo", "1", nullptr, kReadOnlyLog, nullptr, true},
        {"wo", nullptr, kWriteOnlyLog, nullptr, nullptr, true},
        {"c", "5", nullptr, kConstantLog, kConstantLog, true},
        {"c,ro", "5", nullptr, kConstantLog, kConstantLog, true},
        {"wo,c", nullptr, kWriteOnlyLog, kConstantLog, kConstantLog, true},
        {"nsub", "1", nullptr, nullptr, nullptr, false},
        {"ro,nsub", "1", nullptr, kReadOnlyLog, nullptr, false},
    };
    for (const AccessCase& c : cases) {
        SCOPED_TRACE(c.access != nullptr ? c.access : "<no access>");
        // Each pass builds a new model and recorder, so the "9" written in the checked pass cannot
        // reach the unchecked one.
        for (bool checkReadOnly : {true, false}) {
            SCOPED_TRACE(checkReadOnly ? "checked" : "unchecked");
            JsonModel model(ParameterWithAccess(c.access));
            ValueChangeRecorder recorder;
            recorder.Observe(model);

            // The read has to come before the write, because an accepted write replaces the "1"
            // that the table expects.
            const Outcome read = Read(model, "/p");
            EXPECT_EQ(read.accepted, c.read != nullptr);
            if (c.read != nullptr) {
            EXPECT_EQ(read.text, c.read);
        }
            else EXPECT_THAT(read.text, HasSubstr(std::string(c.readLog) + " (/p)"));

            // Picks the expected log for this pass. For "ro" the checked pass gets kReadOnlyLog
            // and must leave "1" in place, while the unchecked pass gets null and must end with
            // "9" and one recorded change.
            const char* refusal = checkReadOnly ? c.checkedLog : c.plainLog;
            const Outcome write = Write(model, "/p", "9", checkReadOnly);
            EXPECT_EQ(write.accepted, refusal == nullptr);
            if (refusal != nullptr) {
                EXPECT_THAT(write.text, HasSubstr(std::string(refusal) + " (/p)"));
                // Naming ".value" directly looks at the stored member without the access rules.
                // Reading "/p" would be refused for "wo" and would answer the default for "c".
                EXPECT_EQ(model.valueForPath("/p/.value").asString(), "1");
                EXPECT_THAT(recorder.Changes(), IsEmpty());
                continue;
            }
            EXPECT_EQ(write.text, "");
            EXPECT_EQ(model.valueForPath("/p/.value").asString(), "9");
            // An assertion rather than an expectation, because the element access below would be
            // invalid on an empty list.
            ASSERT_EQ(recorder.Changes().size(), c.notifies ? 1u : 0u);
            if (c.notifies) {
                const ValueChangeRecorder::Change& change = recorder.Changes()[0];
                EXPECT_EQ(change.path, "/p");
                EXPECT_EQ(change.format, "fmt");
                EXPECT_EQ(change.value, "9");
                EXPECT_TRUE(change.flag);
            }
        }
    }
}

TEST(JsonModel, GetAnswersTextsAndWholeNumbersOnly) {
    // The numbers mark the borders of what counts as text: 5.0 has no fraction and reads as "5.0",
    // 1.5 is refused, and so is 4294967296, which is 2 to the power of 32. An object without
    // ".value" reads as empty text, which is also why the root does under "/", "" and "//". The
    // same limits hold for a ".value" member: 3 is answered, an object or a list is not.
    JsonModel model(R"({
        "text": "abc", "whole": 42, "negative": -7, "wholereal": 5.0, "real": 1.5,
        "big": 4294967296, "flag": true, "list": [1], "nothing": null,
        "obj": {".type": "obj"}, "param": {".type": "param", ".value": "v"},
        "numeric": {".value": 3}, "nested": {".value": {"a": 1}},
        "listed": {".value": ["a"]}
    })");
    struct Case {
        const char* path;
        const char* text;  // null: BadPathException without a log line
    } cases[] = {
        {"/text", "abc"},       {"/whole", "42"},      {"/negative", "-7"},
        {"/wholereal", "5.0"},  {"/real", nullptr},    {"/big", nullptr},
        {"/flag", nullptr},     {"/list", nullptr},    {"/nothing", nullptr},
        {"/missing", nullptr},  {"/text/deeper", nullptr},
        {"/obj", ""},           {"/param", "v"},       {"/numeric", "3"},
        {"/nested", nullptr},   {"/listed", nullptr},  {"/", ""},
        {"", ""},               {"//", ""},            {"param/", "v"},
        {"//param//", "v"},     {"/param/.value", "v"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const Outcome read = Read(model, c.path);
        EXPECT_EQ(read.accepted, c.text != nullptr);
        // These refusals must be silent, so the helper's word "refused" is expected; a logged line
        // would take its place and fail the row.
        EXPECT_EQ(read.text, c.text != nullptr ? c.text : "refused");
    }
}

TEST(JsonModel, ConstantNodeAnswersItsDefault) {
    // The default replaces the value even when it is absent: "q" answers empty text rather than
    // its "1". A default that is a list cannot be given as text, so reading "r" throws.
    JsonModel model(R"({"p": {".access": "c", ".value": "1", ".default": "5"},
                        "q": {".access": "c", ".value": "1"},
                        "r": {".access": "c", ".default": ["x"]}})");
    EXPECT_EQ(model.get("/p"), "5");
    EXPECT_EQ(model.get("/q"), "");
    EXPECT_THROW(model.get("/r"), BadPathException);
}

// The access rules and the default are read from the node the path names, however the
// path is spelled: doubled, trailing and leading slashes, the root, and any case.
TEST(JsonModel, RulesFollowThePathHoweverSpelled) {
    // The root is itself write-only, which makes its three spellings refuse a read. The rule does
    // not pass down to members, as "/mix/ro" still reads "1" beneath it.
    JsonModel model(R"({"mix": {"wo": {".access": "wo", ".value": "1"},
                               "c": {".access": "c", ".value": "1", ".default": "5"},
                               "ro": {".access": "ro", ".value": "1"}},
                       ".access": "wo", ".value": "root"})");
    struct Case {
        const char* path;
        const char* read;  // null: refused
    };
    const Case cases[] = {
        {"/mix/wo", nullptr}, {"//MIX//Wo/", nullptr}, {"mix/wo", nullptr},
        {"/mix/c", "5"},      {"/Mix//C//", "5"},      {"/mix/ro", "1"},
        {"/", nullptr},       {"//", nullptr},         {"", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const Outcome read = Read(model, c.path);
        EXPECT_EQ(read.accepted, c.read != nullptr);
        if (c.read != nullptr) {
            EXPECT_EQ(read.text, c.read);
        }
    }
    for (const char* path : {"/mix/c", "//MIX/c/", "/mix/ro", "/Mix//RO"}) {
        SCOPED_TRACE(path);
        EXPECT_FALSE(Write(model, path, "2", true).accepted);
    }
    // Skipping the read-only check lets this write through. Reading it back under another spelling
    // shows that both paths name the same node.
    EXPECT_TRUE(Write(model, "//MIX/ro/", "2", false).accepted);
    EXPECT_EQ(model.get("/mix/ro"), "2");
}

TEST(JsonModel, UnreadableAccessRefusesBothWays) {
    // A list cannot be read as access text, so "p" is refused for reading and even for an
    // unchecked write, and keeps its "1". The number 5 can be read and contains none of the
    // markers, so "q" behaves as unrestricted.
    JsonModel model(R"({"p": {".access": ["ro"], ".value": "1"},
                        "q": {".access": 5, ".value": "1"}})");
    EXPECT_THROW(model.get("/p"), BadPathException);
    EXPECT_THROW(model.set("/p", "2", nullptr, false), BadPathException);
    EXPECT_EQ(model.valueForPath("/p/.value").asString(), "1");
    EXPECT_EQ(model.get("/q"), "1");
    model.set("/q", "2", nullptr, true);
    EXPECT_EQ(model.get("/q"), "2");
}

TEST(JsonModel, SetReplacesPlainLeavesWithoutNotifying) {
    // The parent is marked constant, yet its plain members can be written even with the check on,
    // since the rule applies to the node named by the path.
    JsonModel model(R"({"o": {".type": "obj", ".access": "c", "label": "x", "count": 3,
                              "list": [1, 2], "flag": false}})");
    ValueChangeRecorder recorder;
    recorder.Observe(model);
    for (const char* path : {"/o/label", "/o/count", "/o/list", "/o/flag"}) {
        SCOPED_TRACE(path);
        model.set(path, "new", nullptr, true);
        // The leaf becomes a string whatever it held before, so the number, the list and the flag
        // all turn into attributes. "/o/flag" could not be read as text until this write.
        EXPECT_EQ(model.getType(std::string(path)), JsonModel::kKindAttribute);
        EXPECT_EQ(model.get(path), "new");
    }
    EXPECT_THAT(recorder.Changes(), IsEmpty());
}

TEST(JsonModel, SetRefusesEmptyNodes) {
    // An empty object, a null and an empty list are treated like a missing path. "/p/missing" has
    // an existing parent and is refused all the same, so set does not create members along a path.
    JsonModel model(R"({"empty": {}, "null": null, "none": [], "p": {".type": "param"}})");
    for (const char* path : {"/empty", "/null", "/none", "/missing", "/p/missing"}) {
        SCOPED_TRACE(path);
        const Outcome write = Write(model, path, "v", false);
        EXPECT_FALSE(write.accepted);
        EXPECT_THAT(write.text, HasSubstr(std::string(kNotFoundLog) + " (" + path + ")"));
    }
    // A refused write must leave the node as it was, not half turned into an object with a
    // ".value".
    EXPECT_TRUE(model.valueForPath("/empty").empty());
    EXPECT_TRUE(model.valueForPath("/null").isNull());
}

TEST(JsonModel, SetCreatesValueOfObjectNode) {
    // The ".type" member alone makes the node non-empty, which is what separates it from the
    // refused "{}". It reads as empty text until the first write adds ".value" as a string.
    JsonModel model(R"({"p": {".type": "param"}})");
    EXPECT_EQ(model.get("/p"), "");
    model.set("/p", "new", nullptr, true);
    EXPECT_EQ(model.get("/p"), "new");
    EXPECT_TRUE(model.valueForPath("/p/.value").isString());
}

TEST(JsonModel, LogLinesFollowTheLogLevel) {
    JsonModel model(ParameterWithAccess("wo"));
    // Silencing the log removes the line but not the refusal: the exception is still thrown.
    ConsoleLogCapture log(TarvinoxLog::kSilent);
    EXPECT_THROW(model.get("/p"), BadPathException);
    EXPECT_EQ(log.Text(), "");
}

TEST(JsonModel, PlainModelReachesLowerCaseMembersOnly) {
    // The path is lowered before the lookup but the definition's names are not. "/Gain" therefore
    // looks for "gain" and misses the member "Gain", while "/MUTE" finds "mute".
    JsonModel model(R"({"Gain": {".value": "1"}, "mute": {".value": "0"}})");
    EXPECT_THROW(model.get("/Gain"), BadPathException);
    EXPECT_EQ(model.get("/MUTE"), "0");
    EXPECT_EQ(model.get("/mute"), "0");
}

TEST(JsonModelCaseInsensitive, PathsMatchInAnyCase) {
    JsonModelCaseInsensitive model(R"({"Channel 1": {".type": "obj",
        "Gain": {".type": "param", ".value": "High", ".access": "RW"}}})");
    for (const char* path : {"/Channel 1/Gain", "/CHANNEL 1/GAIN", "/channel 1/gain"}) {
        SCOPED_TRACE(path);
        // Values in the definition are lowered along with the names, so "High" reads back as
        // "high".
        EXPECT_EQ(model.get(path), "high");
    }
    // Text written later keeps its case; only the path is lowered here.
    model.set("/CHANNEL 1/gAIN", "Low", nullptr, true);
    EXPECT_EQ(model.get("/channel 1/gain"), "Low");
    EXPECT_THAT(model.GetChildren("/"), ElementsAre("/channel 1/gain"));
}

TEST(JsonModelCaseInsensitive, ObserversHearTheLowerCasedPath) {
    JsonModelCaseInsensitive lowered(R"({"p": {".type": "param"}})");
    JsonModel plain(R"({"p": {".type": "param"}})");
    ValueChangeRecorder loweredRecorder;
    ValueChangeRecorder plainRecorder;
    loweredRecorder.Observe(lowered);
    plainRecorder.Observe(plain);
    // Both writes reach the member "p", but the observers are told different paths: "/p" from the
    // case-insensitive model and "/P", as the caller spelled it, from the plain one. The null
    // format appears in the recorder as "<null>".
    lowered.set("/P", "V", nullptr, true);
    plain.set("/P", "V", nullptr, true);
    ASSERT_EQ(loweredRecorder.Changes().size(), 1u);
    ASSERT_EQ(plainRecorder.Changes().size(), 1u);
    EXPECT_EQ(loweredRecorder.Changes()[0].path, "/p");
    EXPECT_EQ(loweredRecorder.Changes()[0].format, "<null>");
    EXPECT_EQ(plainRecorder.Changes()[0].path, "/P");
    EXPECT_EQ(plainRecorder.Changes()[0].value, "V");
}

TEST(JsonModel, ObserverIsReplacedAndHearsEachNotifyingWriteOnce) {
    JsonModel model(R"({"a": {".type": "param"}, "b": {".type": "param", ".access": "nsub"},
                        "c": "leaf"})");
    ValueChangeRecorder first;
    ValueChangeRecorder second;
    first.Observe(model);
    model.set("/a", "1", "Default", true);
    // A model keeps one observer, so from here on the first recorder hears nothing more and stays
    // at its single change. Of the four writes that follow, the second recorder hears "2" and "5":
    // "/b" is marked "nsub" and "/c" is a plain leaf without a ".value".
    second.Observe(model);
    model.set("/a", "2", nullptr, true);
    model.set("/b", "3", nullptr, true);
    model.set("/c", "4", nullptr, true);
    model.set("/a", "5", "fmt", false);
    ASSERT_EQ(first.Changes().size(), 1u);
    EXPECT_EQ(first.Changes()[0].value, "1");
    EXPECT_EQ(first.Changes()[0].format, "Default");
    ASSERT_EQ(second.Changes().size(), 2u);
    EXPECT_EQ(second.Changes()[0].value, "2");
    EXPECT_EQ(second.Changes()[1].value, "5");
    EXPECT_EQ(second.Changes()[1].format, "fmt");
}

TEST(JsonModel, AddPathCopiesThePrototype) {
    JsonModel model(R"({"list": {".type": "obj",
        ".prototype": {".type": "obj", "gain": {".type": "param", ".value": "0"}}},
        "bare": {".type": "obj"}, "null": null})");
    EXPECT_TRUE(model.AddPath("/list", 2));
    // Compared before the write below, while the new member still equals the prototype.
    EXPECT_EQ(model.valueForPath("/list/2"), model.valueForPath("/list/.prototype"));
    model.set("/list/2/gain", "7", nullptr, true);
    EXPECT_EQ(model.get("/list/2/gain"), "7");
    // Adding an index that already exists replaces it with a fresh copy, so the "7" is lost and
    // "gain" is back at "0".
    EXPECT_TRUE(model.AddPath("/list", 2));
    EXPECT_EQ(model.get("/list/2/gain"), "0");
    EXPECT_TRUE(model.AddPath("/list", -1));
    // Names are ordered as text, which puts "-1" before "2". The prototype's own "gain" is not
    // listed.
    EXPECT_THAT(model.GetChildren("/list"), ElementsAre("/list/-1/gain", "/list/2/gain"));

    EXPECT_TRUE(model.AddPath("/bare", 0));
    // Without a prototype the new member is null. Since valueForPath also answers null for a
    // missing path, membership has to be tested separately.
    EXPECT_TRUE(model.valueForPath("/bare").isMember("0"));
    EXPECT_TRUE(model.valueForPath("/bare/0").isNull());
    EXPECT_TRUE(model.AddPath("/null", 1));
    // A null parent is accepted and turned into an object to hold the new member, unlike the
    // parents that hold text, numbers or lists.
    EXPECT_TRUE(model.valueForPath("/null").isObject());
}

TEST(JsonModel, AddPathFailsWithoutAParentThatHoldsMembers) {
    JsonModel model(R"({"text": "x", "list": [1], "number": 3})");
    for (const char* path : {"/missing", "/text", "/list", "/number", "/text/deeper"}) {
        SCOPED_TRACE(path);
        EXPECT_FALSE(model.AddPath(path, 0));
    }
    // The failed call must not have created its parent, and the text node below must not have been
    // converted.
    EXPECT_TRUE(model.valueForPath("/missing").isNull());
    EXPECT_TRUE(model.valueForPath("/other/missing").isNull());
    EXPECT_EQ(model.valueForPath("/text").asString(), "x");
}

TEST(JsonModel, NotFoundValueIsFreshEachTime) {
    JsonModel model(R"({"a": "x"})");
    // valueForPath returns something that can be assigned to even when nothing was found. The
    // assignment must neither show up in the next failed lookup nor add a member to the tree.
    model.valueForPath("/missing") = "scribbled";
    EXPECT_TRUE(model.valueForPath("/other").isNull());
    EXPECT_THROW(model.get("/other"), BadPathException);
    EXPECT_FALSE(model.valueForPath("/").isMember("missing"));
}

// P holds parameters b and a, object c with parameter x, attribute strings and members
// that are never listed.
const char* const kTree = R"({"p": {".type": "obj", "name": "P", "zeta": "last",
    "b": {".type": "param"}, "a": {".type": "param"},
    "c": {".type": "obj", "x": {".type": "param"}, "kind": "C"},
    ".hidden": {".type": "param"}, "plain": {"y": {".type": "param"}},
    "odd": {".type": "other"}, "n": 5}})";

TEST(JsonModel, GetChildrenListsParametersDepthFirst) {
    JsonModel model(kTree);
    // The order is by name, not by place in the definition, where "b" comes first. "y" is left out
    // because its parent "plain" has no ".type", and ".hidden" is left out although its type is
    // "param".
    EXPECT_THAT(model.GetChildren("/p"), ElementsAre("/p/a", "/p/b", "/p/c/x"));
    EXPECT_THAT(model.GetChildren("/p/"), ElementsAre("/p/a", "/p/b", "/p/c/x"));
    EXPECT_THAT(model.GetChildren("/"), ElementsAre("/p/a", "/p/b", "/p/c/x"));
    EXPECT_THAT(model.GetChildren("/p/c"), ElementsAre("/p/c/x"));
    EXPECT_THAT(model.GetChildren("/missing"), IsEmpty());
    EXPECT_THAT(model.GetChildren("/p/name"), IsEmpty());
}

TEST(JsonModel, GetChildrenSortsNamesByKind) {
    JsonModel model(kTree);
    const ChildLists flat = model.getChildren("/p", false);
    EXPECT_THAT(flat.objects, ElementsAre("c"));
    EXPECT_THAT(flat.parameters, ElementsAre("a", "b"));
    EXPECT_THAT(flat.attributes, ElementsAre("name", "zeta"));

    // The deep form adds the names found inside "c" without their paths, so "x" stands beside "a"
    // and "b". "kind" comes before "name" because the walk enters "c" before it reaches "name".
    const ChildLists deep = model.getChildren("/p", true);
    EXPECT_THAT(deep.objects, ElementsAre("c"));
    EXPECT_THAT(deep.parameters, ElementsAre("a", "b", "x"));
    EXPECT_THAT(deep.attributes, ElementsAre("kind", "name", "zeta"));

    const ChildLists none = model.getChildren("/p/n", true);
    EXPECT_THAT(none.objects, IsEmpty());
    EXPECT_THAT(none.parameters, IsEmpty());
    EXPECT_THAT(none.attributes, IsEmpty());
}

TEST(JsonModel, ListingsEndForMembersNamedLikeTheirParent) {
    // "" and "/" joined to a path give the path itself; the walk still goes down.
    JsonModel model(R"({"": {".type": "obj", "a": {".type": "param"}},
                        "/": {".type": "obj", "": {".type": "obj"}}})");
    EXPECT_THAT(model.GetChildren("/"), ElementsAre("/a"));
    const ChildLists lists = model.getChildren("/", true);
    // The entries are the root's "", the root's "/" and the "" inside "/". Names are kept in walk
    // order and repeated names are not merged.
    EXPECT_THAT(lists.objects, ElementsAre("", "/", ""));
    EXPECT_THAT(lists.parameters, ElementsAre("a"));
}

TEST(JsonModel, GetTypeGivesKindCodes) {
    // Only the exact texts "obj" and "param" give a kind, so "OBJ" and a list holding "obj" give
    // none. A bare string is an attribute, but a bare number is not.
    JsonModel model(R"({"o": {".type": "obj"}, "p": {".type": "param"}, "s": "x",
        "other": {".type": "OBJ"}, "typed": {".type": ["obj"]}, "n": 1, "l": []})");
    EXPECT_EQ(model.getType(std::string("/o")), JsonModel::kKindObject);
    EXPECT_EQ(model.getType(std::string("/p")), JsonModel::kKindParameter);
    EXPECT_EQ(model.getType(std::string("/s")), JsonModel::kKindAttribute);
    for (const char* path : {"/other", "/typed", "/n", "/l", "/missing"})
        EXPECT_EQ(model.getType(std::string(path)), JsonModel::kKindNone) << path;
}

TEST(JsonModel, DefinitionCommentsAreDropped) {
    JsonModel model("// device\n{\"a\": /* inline */ {\".value\": \"1\"}}");
    EXPECT_EQ(model.get("/a"), "1");
    std::ostringstream out;
    model.stream(out);
    // The comments are accepted while parsing but must not come back when the model is written
    // out.
    EXPECT_THAT(out.str(), Not(HasSubstr("inline")));
}

TEST(JsonModel, StreamIndentsByFourSpaces) {
    JsonModel model(R"({"a": {".value": "1"}})");
    std::ostringstream out;
    EXPECT_EQ(&model.stream(out), &out);
    // The exact layout matters: the nested brace stands on its own line, a blank is on each side
    // of the colon, and no line break follows the last brace. The stream itself is returned, so
    // calls can be chained.
    EXPECT_EQ(out.str(), "{\n    \"a\" : \n    {\n        \".value\" : \"1\"\n    }\n}");
}

TEST(JsonModel, BrokenOrDeepDefinitionsDoNotThrow) {
    // A list nested 5000 deep. Constructing the model must survive it, and the refusal appears
    // only when the root is read.
    const std::string deep = std::string(5000, '[') + std::string(5000, ']');
    JsonModel deepModel(deep);
    EXPECT_THROW(deepModel.get("/"), BadPathException);
    JsonModel broken("{\"a\": {\".value\": \"1\"");
    JsonModel empty("");
    // An empty definition leaves no node to write to, so even an unchecked write to the root is
    // refused.
    EXPECT_THROW(empty.set("/", "x", nullptr, false), BadPathException);
    JsonModel unset;
    EXPECT_TRUE(unset.valueForPath("/").isNull());
    EXPECT_THAT(unset.GetChildren("/"), IsEmpty());
}

// Paths are joined as Boost.Filesystem appends one path to another.
TEST(ModelPath, JoinsAsTheFileSystemLibraryAppends) {
    // Each text serves as base and as name, giving 169 pairs that include empty parts, repeated
    // slashes and dot names.
    const char* const texts[] = {"", "/", "//", "a", "/a", "a/", "/a/", "a/b", "/a/b", ".", "..", " ", "/channel 1"};
    for (const char* base : texts) {
        for (const char* name : texts) {
            SCOPED_TRACE(std::string("'") + base + "' + '" + name + "'");
            boost::filesystem::path joined(base);
            // The expected text is worked out by Boost during the test and not stored here, so a
            // library with different append rules would change what Join has to return.
            joined /= name;
            EXPECT_EQ(Tarvinox::ModelPath::Join(base, name), joined.string());
        }
    }
}

TEST(BadPathException, CarriesPathAndText) {
    try {
        throw BadPathException("/a/b");
    } catch (const ModelException& error) {
        // Catching by the base type shows that callers can handle ModelException alone. The
        // message carries the prefix "bad path: ", while Path gives the bare path.
        EXPECT_STREQ(error.what(), "bad path: /a/b");
        EXPECT_EQ(dynamic_cast<const BadPathException&>(error).Path(), "/a/b");
    }
}

}  // namespace
