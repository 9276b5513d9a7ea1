// The message classes of the subscription words: their wire forms written and read back.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "GetMeters.h"
#include "JSONSync.h"
#include "ListPublishers.h"
#include "LineRefused.h"
#include "LogRow.h"
#include "MessageHandlerService.h"
#include "MessageSignalData.h"
#include "MessageSignalMap.h"
#include "MultiPublishValue.h"
#include "MultiTestSupport.h"
#include "ParameterSync.h"
#include "PollSubscription.h"
#include "Signal.h"
#include "SubLog.h"
#include "Subscribe.h"
#include "SubscribePoll.h"
#include "UnsubLog.h"
#include "Unsubscribe.h"
#include "UnsubscribePoll.h"

namespace {

using Tarvinox::Message;
using Tarvinox::MultiSetGetWorker;
using Tarvinox::SubscribePollWorker;

// The CreateX functions fit this pointer type, so the case tables below can name them directly.
// The message comes back as a raw pointer that the caller must delete, which is why the tests go
// through Make.
typedef Message* (*Factory)();

/// The message a factory makes, owned.
std::unique_ptr<Message> Make(Factory factory) {
    return std::unique_ptr<Message>(factory());
}

/// The parameter text of a line: what follows the first blank.
std::string ParameterText(const std::string& line) {
    // Cuts at the first blank alone, so blanks inside the JSON stay in the text. "subscribe {...}"
    // gives the object, while "@subscribepoll ", whose blank is its last character, gives an empty
    // text, the same as a line with no blank.
    const size_t blank = line.find(' ');
    return blank == std::string::npos ? std::string() : line.substr(blank + 1);
}

/// A message of the same class read from `line` in the same direction; fails the test when
/// it cannot be read.
std::unique_ptr<Message> ReadBack(const Message& message, const std::string& line, bool isCommand) {
    // NewInstance supplies the reader, so the caller needs no factory and the class always matches
    // the message that was written. The result is a raw pointer, owned here at once.
    std::unique_ptr<Message> copy(message.NewInstance());
    std::string error;
    // A failed read is recorded without ending the test. The copy is still returned, so callers go
    // on to compare what it writes and may report a second failure for the same line.
    EXPECT_TRUE(copy->FromNetworkFormat(isCommand, ParameterText(line), error)) << line << ": " << error;
    return copy;
}

// Pins the command word and parameter style of each factory. GetMeters alone is
// VARARGS_FIXED_ORDER: its parameters are numbered as they are added, not named in a table.
TEST(SubscriptionMessages, FactoriesMakeTheirWords) {
    const struct {
        Factory factory;
        const char* word;
        int type;
    } cases[] = {
        {CreateSubscribe, "subscribe", Message::FIXED_ORDER},
        {CreateUnsubscribe, "unsubscribe", Message::FIXED_ORDER},
        {CreatePublish, "publish", Message::FIXED_ORDER},
        {CreateSubscribePoll, "subscribepoll", Message::FIXED_ORDER},
        {CreateUnsubscribePoll, "unsubscribepoll", Message::FIXED_ORDER},
        {CreatePollSubscription, "poll", Message::FIXED_ORDER},
        {CreateLogRow, "log", Message::FIXED_ORDER},
        {CreateSubLog, "sublog", Message::FIXED_ORDER},
        {CreateUnsubLog, "unsublog", Message::FIXED_ORDER},
        {CreateParameterSync, "ParameterSync", Message::FIXED_ORDER},
        {CreateJSONSync, "sync", Message::FIXED_ORDER},
        {CreateGetMeters, "Meters", Message::VARARGS_FIXED_ORDER},
        {CreateListPublishers, "list", Message::FIXED_ORDER},
    };
    for (const auto& c : cases) {
        const auto message = Make(c.factory);
        EXPECT_STREQ(message->CommandName(), c.word);
        EXPECT_EQ(message->MessageType(), c.type) << c.word;
        // NewInstance has to keep the word too, because ReadBack relies on it to get a reader of
        // the same class.
        const std::unique_ptr<Message> fresh(message->NewInstance());
        EXPECT_STREQ(fresh->CommandName(), c.word);
    }
}

// The names are compared as vectors, so their order counts as well as their spelling. A positional
// line is filled in this order: sublog ["100","2"] sets mark to 100 and priority to 2. Contents
// kept outside the table, such as the targets of a poll or the params of a log row, do not appear
// here.
TEST(SubscriptionMessages, ParameterTables) {
    const struct {
        Factory factory;
        std::vector<std::string> names;
    } cases[] = {
        {CreateSubscribe, {"path", "name", "value", "IsFlags", "format", "error"}},
        {CreateUnsubscribe, {"path", "name", "value", "IsFlags", "format", "error"}},
        {CreatePublish, {"path", "name", "value", "IsFlags", "format", "error"}},
        {CreateSubscribePoll, {"name", "format", "error"}},
        {CreateUnsubscribePoll, {"name"}},
        {CreatePollSubscription, {"name", "format", "error"}},
        {CreateLogRow, {"seqno", "eventid", "time"}},
        {CreateSubLog, {"mark", "priority"}},
        {CreateUnsubLog, {}},
        {CreateParameterSync, {"Direction", "path", "State", "Length", "Blocksize", "Checksum"}},
        {CreateJSONSync, {"JSON"}},
        {CreateGetMeters, {}},
        {CreateListPublishers, {"command", "path", "format"}},
    };
    // The second Make runs only when the comparison fails, to name the word in the failure
    // message.
    for (const auto& c : cases) EXPECT_EQ(Make(c.factory)->AllParameterNames(), c.names) << Make(c.factory)->CommandName();
}

// --- The multi set/get words -------------------------------------------------------------

TEST(SubscriptionMessages, MultiValueWordsWriteAndReadBack) {
    // Adds nothing, for the cases that pin how a message without values is written.
    const auto none = [](MultiSetGetWorker&) {};
    const struct {
        Factory factory;
        // Fills the message through the base class that the three words share. The arguments of
        // AddValue are path, value, format, error and a flag that marks the value as a
        // comma-separated list: "x,y" with true is written as ["x","y"].
        std::function<void(MultiSetGetWorker&)> fill;
        bool isCommand;
        const char* line;
    } cases[] = {
        // A subscription names its path; "format" only for a format other than "Default".
        {CreateSubscribe, [](MultiSetGetWorker& m) { m.AddValue("/a/b", nullptr, "dB", nullptr, false); }, true,
         R"(subscribe {"format":"dB","path":"/a/b"})"},
        {CreateSubscribe, [](MultiSetGetWorker& m) { m.AddValue("/a/b", nullptr, "default", nullptr, false); },
         true, R"(subscribe {"path":"/a/b"})"},
        {CreateSubscribe, [](MultiSetGetWorker& m) { m.AddValue("/a/b", "1", "DEFAULT", nullptr, false); }, true,
         R"(subscribe {"path":"/a/b"})"},
        {CreateSubscribe, [](MultiSetGetWorker& m) { m.AddValue("/a/b", "1", nullptr, nullptr, false); }, false,
         R"(@subscribe {"path":"/a","value":{"b":"1"}})"},
        {CreateSubscribe,
         [](MultiSetGetWorker& m) { m.AddValue("/a/x", nullptr, nullptr, "Path not found.", false); }, false,
         R"(@subscribe {"path":"/a","value":{"x":{"error":"Path not found."}}})"},
        // An unsubscribe carries names only, as a reply too.
        {CreateUnsubscribe, [](MultiSetGetWorker& m) { m.AddValue("/a/b", "1", "dB", nullptr, false); }, true,
         R"(unsubscribe {"format":"dB","path":"/a/b"})"},
        {CreateUnsubscribe, [](MultiSetGetWorker& m) { m.AddValue("/a/b", "1", nullptr, nullptr, false); }, false,
         R"(@unsubscribe {"path":"/a/b"})"},
        {CreateUnsubscribe, none, true, "unsubscribe {}"},
        // A publication: one object bare, two as an array, none as {}.
        {CreatePublish, [](MultiSetGetWorker& m) { m.AddValue("/a/b", "1", nullptr, nullptr, false); }, true,
         R"(publish {"path":"/a","value":{"b":"1"}})"},
        {CreatePublish,
         [](MultiSetGetWorker& m) {
             // Two values in different folders cannot share one object, so each folder gets its
             // own and the line becomes an array. The value 1 stays a plain string, and only the
             // flagged one is split at its comma.
             m.AddValue("/a/b", "1", nullptr, nullptr, false);
             m.AddValue("/c/d", "x,y", nullptr, nullptr, true);
         },
         true, R"(publish [{"path":"/a","value":{"b":"1"}},{"path":"/c","value":{"d":["x","y"]}}])"},
        {CreatePublish,
         [](MultiSetGetWorker& m) {
             // One path in two formats also needs two objects. The default one is written as
             // folder and member, the dB one with its full path and a format of its own. The dB
             // object comes first although it was added second.
             m.AddValue("/a/b", "1", nullptr, nullptr, false);
             m.AddValue("/a/b", "-3", "dB", nullptr, false);
         },
         true, R"(publish [{"format":"dB","path":"/a/b","value":"-3"},{"path":"/a","value":{"b":"1"}}])"},
        {CreatePublish, none, true, "publish {}"},
        {CreatePublish, none, false, "@publish {}"},
    };
    for (const auto& c : cases) {
        const auto message = Make(c.factory);
        // The cast is to a reference, so a factory that made some other kind of message would
        // throw std::bad_cast and fail the test instead of leading to a null pointer.
        auto& worker = dynamic_cast<MultiSetGetWorker&>(*message);
        c.fill(worker);
        EXPECT_EQ(message->ToNetworkFormat(c.isCommand), c.line);
        // The expected line is read back, not the one just written, so reader and writer are each
        // held to the same text. Comparing the second writing avoids a field by field comparison:
        // what the reader dropped would be missing from it.
        const auto back = ReadBack(*message, c.line, c.isCommand);
        EXPECT_EQ(back->ToNetworkFormat(c.isCommand), c.line);
    }
}

// A subscribe or unsubscribe command takes only names from its value: {"b":"1","c":["x"]} under /a
// gives the entries b and c without values. An array holding an object is therefore accepted in a
// subscribe command and refused in a subscribe reply, where the value itself is read.
TEST(SubscriptionMessages, SubscriptionCommandsReadNoValues) {
    const struct {
        Factory factory;
        bool isCommand;
        const char* text;
        bool ok;
        // One line for each entry: the six fields in the order of the word's parameter table, then
        // the path as the text gave it, with "~" for an absent field. The last field tells the two
        // forms apart: member b under "/a" ends in /a, while "/a/b" named directly ends in /a/b.
        const char* entries;
    } cases[] = {
        {CreateSubscribe, true, R"({"path":"/a","value":{"b":"1","c":["x"]}})", true,
         "/a|b|~|~|~|~|/a\n/a|c|~|~|~|~|/a\n"},
        {CreateSubscribe, true, R"({"path":"/a/b","format":"dB","value":[{"x":1}]})", true,
         "/a|b|~|~|dB|~|/a/b\n"},
        {CreateUnsubscribe, true, R"({"path":"/a/b","value":"1"})", true, "/a|b|~|~|~|~|/a/b\n"},
        {CreateSubscribe, true, R"({"path":"","value":"1"})", true, "||~|~|~|~|\n"},
        // Replies and publications keep their values, and their rules.
        {CreateSubscribe, false, R"({"path":"/a/b","value":"1"})", true, "/a|b|1|~|~|~|/a/b\n"},
        {CreateSubscribe, false, R"({"path":"/a/b","value":[{"x":1}]})", false, ""},
        {CreatePublish, true, R"({"path":"/a","value":{"b":["x",2]}})", true, "/a|b|x,2|1|~|~|/a\n"},
        {CreatePublish, true, R"({"path":"/a","value":{"b":[[1]]}})", false, ""},
        {CreatePublish, false, "", true, ""},
        {CreatePublish, false, "{}", true, ""},
    };
    for (const auto& c : cases) {
        const auto message = Make(c.factory);
        std::string error;
        EXPECT_EQ(message->FromNetworkFormat(c.isCommand, c.text, error), c.ok) << c.text << ": " << error;
        // The refusals in this table share one cause, an array element that is neither string nor
        // number, so one message serves for them.
        if (!c.ok) {
            EXPECT_EQ(error, "Array values must be strings or numbers") << c.text;
        }
        // Checked after a refused read as well: those cases expect no entries, so a refusal leaves
        // nothing half read in the message.
        EXPECT_EQ(multitest::Entries(dynamic_cast<MultiSetGetWorker&>(*message)), c.entries) << c.text;
    }
}

// Compare tells whether a newer message may take the place of a queued one. A publication built
// directly with false says no, yet Factory called on such an object makes one that says yes, so
// the false is not handed on. Subscribe and unsubscribe say no even for the same path, since
// dropping one would lose a request.
TEST(SubscriptionMessages, OnlyPublicationsReplaceQueuedOnes) {
    const auto fill = [](Message& message, const char* value) {
        dynamic_cast<MultiSetGetWorker&>(message).AddValue("/a/b", value, nullptr, nullptr, false);
    };
    const struct {
        // A std::function and not a Factory, because the first lambda returns a MultiPublishValue
        // pointer. std::function converts that to Message*, while a plain function pointer would
        // need the exact return type.
        std::function<Message*()> make;
        bool same;
    } cases[] = {
        {CreatePublish, true},
        {[] { return new Tarvinox::MultiPublishValue(false); }, false},
        {[] { return Tarvinox::MultiPublishValue(true).Factory(); }, true},
        {[] { return Tarvinox::MultiPublishValue(false).Factory(); }, true},
        {CreateSubscribe, false},
        {CreateUnsubscribe, false},
    };
    for (const auto& c : cases) {
        // Both messages come from the same maker and name the same path, so they differ only in
        // the value, 1 against 2. A Compare that looked at values would fail the cases expecting
        // true.
        const std::unique_ptr<Message> queued(c.make());
        const std::unique_ptr<Message> newer(c.make());
        fill(*queued, "1");
        fill(*newer, "2");
        EXPECT_EQ(newer->Compare(*queued), c.same) << queued->CommandName();
    }
}

// --- The poll form -------------------------------------------------------------------------

/// "name|format|error|targets", an absent parameter shown as "~", targets joined by ",".
std::string PollListing(const Message& message) {
    std::string listing;
    for (const char* name : {"name", "format", "error"}) {
        // An absent parameter is null and shows as "~". The cases below rely on this to tell a
        // format that was not taken from one that was.
        const char* value = message.GetParameter(name);
        listing += value != nullptr ? value : "~";
        listing += '|';
    }
    const auto& targets = dynamic_cast<const SubscribePollWorker&>(message).GetTargets();
    // An empty target leaves nothing between its commas, so [1,null,true] lists as "1,,true". A
    // single empty target would list the same as no targets.
    for (size_t i = 0; i < targets.size(); ++i) listing += (i > 0 ? "," : "") + targets[i];
    return listing;
}

// Reads one text in one direction, checks the outcome and what the message then holds, and writes
// it back. A subscribepoll command needs both a name and an array of targets. A poll command needs
// only the name, and a subscribepoll reply needs neither.
TEST(SubscriptionMessages, PollFormReadAndWrittenBack) {
    // The inner quotes belong to the error value itself, so the value read begins and ends with a
    // quote, as the listing of its case shows.
    const char* const kNotFound = R"({"error":"\"Polled Subscription Not Found\"","name":"p"})";
    const struct {
        Factory factory;
        bool isCommand;
        const char* text;
        // An empty string stands for a failure whose wording is not pinned, as for the bare p,
        // which is not JSON. Any other text must match exactly.
        const char* error;    ///< null: the read succeeds
        const char* listing;  ///< what was read
        const char* line;     ///< written back in the same direction
    } cases[] = {
        {CreateSubscribePoll, true, R"({"name":"p","format":"dB","targets":["/a","/b"]})", nullptr,
         "p|dB|~|/a,/b", R"(subscribepoll {"format":"dB","name":"p","targets":["/a","/b"]})"},
        {CreateSubscribePoll, true, R"({"name":"p","format":"","targets":[1,null,true]})", nullptr, "p|~|~|1,,true",
         R"(subscribepoll {"name":"p","targets":["1","","true"]})"},
        // A format cut at a NUL would be another one, or none: it is not taken.
        {CreateSubscribePoll, true, R"({"name":"p","format":"\u0000dB","targets":["/a"]})", nullptr, "p|~|~|/a",
         R"(subscribepoll {"name":"p","targets":["/a"]})"},
        {CreatePollSubscription, false, R"({"name":"p","format":"dB\u0000x","targets":["1"]})", nullptr,
         "p|~|~|1", R"(@poll {"name":"p","targets":["1"]})"},
        // A command the library writes with no targets is one it reads back.
        {CreateSubscribePoll, true, R"({"name":"p","targets":[]})", nullptr, "p|~|~|",
         R"(subscribepoll {"name":"p","targets":[]})"},
        {CreateSubscribePoll, true, R"({"name":"p"})", "Targets are required", "p|~|~|", nullptr},
        {CreateSubscribePoll, true, R"({"name":"p","targets":"/a"})", "Targets are required", "p|~|~|", nullptr},
        {CreateSubscribePoll, true, R"({"name":"p","targets":[["/a"]]})", "Targets are required", "p|~|~|",
         nullptr},
        {CreateSubscribePoll, true, R"({"name":"","targets":["/a"]})", "Name is required", "~|~|~|", nullptr},
        {CreateSubscribePoll, true, R"({"name":"\u0000p","targets":["/a"]})", "Name is required", "~|~|~|", nullptr},
        {CreateSubscribePoll, true, R"({"name":5,"targets":["/a"]})", "Name is required", "~|~|~|", nullptr},
        {CreateSubscribePoll, true, R"({"targets":["/a"]})", "Name is required", "~|~|~|", nullptr},
        // The reply this side sends is the prefix alone.
        {CreateSubscribePoll, false, "", nullptr, "~|~|~|", "@subscribepoll "},
        {CreateSubscribePoll, false, R"({"format":"dB"})", nullptr, "~|~|~|", "@subscribepoll "},
        {CreateUnsubscribePoll, true, "{}", nullptr, "~|~|~|", "unsubscribepoll "},
        {CreateUnsubscribePoll, false, "", nullptr, "~|~|~|", "@unsubscribepoll "},
        {CreateUnsubscribePoll, true, R"({"name":"p","format":"dB","error":"e"})", nullptr, "p|~|~|",
         R"(unsubscribepoll {"name":"p"})"},
        {CreateUnsubscribePoll, true, R"({"name":""})", "Name is required", "~|~|~|", nullptr},
        {CreatePollSubscription, true, "{}", "Name is required", "~|~|~|", nullptr},
        {CreatePollSubscription, true, "", "Name is required", "~|~|~|", nullptr},
        {CreatePollSubscription, false, R"({"targets":["1"]})", "Name is required", "~|~|~|", nullptr},
        {CreatePollSubscription, true, R"({"name":"p"})", nullptr, "p|~|~|", R"(poll {"name":"p"})"},
        {CreatePollSubscription, false, R"({"name":"p","format":"dB","targets":["1","-3"]})", nullptr,
         "p|dB|~|1,-3", R"(@poll {"format":"dB","name":"p","targets":["1","-3"]})"},
        // A poll's error reaches the reader even without targets.
        {CreatePollSubscription, false, kNotFound, nullptr, "p|~|\"Polled Subscription Not Found\"|",
         R"(@poll {"error":"\"Polled Subscription Not Found\"","name":"p"})"},
        {CreatePollSubscription, false, R"({"name":"p","error":5,"targets":["1"]})", nullptr, "p|~|~|1",
         R"(@poll {"name":"p","targets":["1"]})"},
        // Not a JSON object.
        {CreatePollSubscription, true, R"(["p"])", "JSON parameters are not an object.", "~|~|~|", nullptr},
        {CreatePollSubscription, true, "p", "", "~|~|~|", nullptr},
    };
    for (const auto& c : cases) {
        const auto message = Make(c.factory);
        std::string error;
        const bool ok = message->FromNetworkFormat(c.isCommand, c.text, error);
        EXPECT_EQ(ok, c.error == nullptr) << message->CommandName() << " " << c.text;
        // Three outcomes are told apart here: an exact message, a failure that only has to say
        // something, and a success, for which the error text is not looked at.
        if (c.error != nullptr && *c.error != '\0') {
            EXPECT_EQ(error, c.error) << c.text;
        } else if (c.error != nullptr) {
            EXPECT_FALSE(error.empty()) << c.text;
        }
        // Checked after failures too, which shows the order of reading. Without usable targets the
        // name has already been taken, giving "p|~|~|". Without a usable name nothing is kept, so
        // the targets of {"targets":["/a"]} do not show.
        EXPECT_EQ(PollListing(*message), c.listing) << c.text;
        // Cases that fail to read have no line to write back, and a null here would not compare as
        // text.
        if (c.line == nullptr) continue;
        EXPECT_EQ(message->ToNetworkFormat(c.isCommand), c.line) << c.text;
        const auto back = ReadBack(*message, c.line, c.isCommand);
        EXPECT_EQ(back->ToNetworkFormat(c.isCommand), c.line);
    }
}

// Writes messages filled by hand, which can take shapes the reader refuses. A poll without a name
// still writes its format and targets, although reading a poll without a name fails.
TEST(SubscriptionMessages, PollFormWriters) {
    Tarvinox::PollSubscription nameless;
    nameless.SetParameter("format", "dB");
    nameless.AddTarget(std::vector<std::string>{"1", "2"});
    EXPECT_EQ(nameless.ToNetworkFormat(true), R"(poll {"format":"dB","targets":["1","2"]})");

    Tarvinox::SubscribePoll reply;
    reply.SetParameter("error", "\"Path (/x) not found.\"");
    // An error alone does not make a subscribepoll reply write an object: the prefix stands by
    // itself. Once the name and a target are set as well, the next writing carries all three.
    EXPECT_EQ(reply.ToNetworkFormat(false), "@subscribepoll ");
    reply.SetParameter("name", "p");
    reply.AddTarget("/a");
    EXPECT_EQ(reply.ToNetworkFormat(false), R"(@subscribepoll {"error":"\"Path (/x) not found.\"","name":"p","targets":["/a"]})");

    // The targets of an earlier read do not stay.
    std::string error;
    // The message still holds the target /a added above. Reading has to replace the list, since
    // adding to it would give /a and /b and poll a path the new line never named.
    ASSERT_TRUE(reply.FromNetworkFormat(false, R"({"name":"q","targets":["/b"]})", error));
    EXPECT_EQ(reply.GetTargets(), std::vector<std::string>{"/b"});
}

TEST(SubscriptionMessages, CommandsWithoutTheirKeyAreWrittenAsTheyStand) {
    // A peer's command passed on along a route may lack its name or number; the next hop
    // refuses it.
    EXPECT_EQ(Tarvinox::SubscribePoll().ToNetworkFormat(true), "subscribepoll ");
    // The two words differ when nothing is set: the poll writes its prefix and a blank, the log
    // row an empty object. Reading that object as a log row fails with "Seqno is required.", which
    // is how the gap comes to light.
    EXPECT_EQ(Tarvinox::LogRow().ToNetworkFormat(true), "log {}");
}

// The bound belongs to the targets array alone: kMaxTargets entries pass, one more is refused, and
// a longer array under another name does not count. Going past it throws LineRefused, unlike the
// other refusals, which return false and fill in the error.
TEST(SubscriptionMessages, PollsOfMoreTargetsThanALineMayNameAreRefused) {
    const size_t most = SubscribePollWorker::kMaxTargets;
    // Builds an object with count copies of "/a" under targetsName. Members placed ahead of it
    // come in before, which must end in its own comma or be empty. The blanks around the colon are
    // deliberate input, since JSON allows them there.
    const auto text = [](const char* targetsName, size_t count, const char* before) {
        std::string list;
        for (size_t i = 0; i < count; ++i) list += i ? ",\"/a\"" : "\"/a\"";
        return std::string("{") + before + "\"" + targetsName + "\" : [" + list + "]}";
    };
    const struct {
        const char* what;
        std::string text;
        bool refused;
    } cases[] = {
        {"the bound", text("targets", most, R"("name":"p",)"), false},
        {"one more", text("targets", most + 1, R"("name":"p",)"), true},
        {"after members of every kind", text("targets", most + 1, R"("x":[1,{"y":"]"}],"name":"p\"q", "n":-1e3,)"),
         true},
        // Found only by the parser: the name written with an escape.
        {"an escaped name", text("t\\u0061rgets", most + 1, R"("name":"p",)"), true},
        {"in a reply", text("targets", most + 1, ""), true},
        {"another array", text("others", most + 1, R"("name":"p","targets":[],)"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (Factory factory : {CreateSubscribePoll, CreatePollSubscription}) {
            const auto message = Make(factory);
            std::string error;
            // Compares contents, because one side is a std::string; two literals would compare by
            // address. The label also picks the direction, so rewording that case in the table
            // would turn it into a command.
            const bool isCommand = c.what != std::string("in a reply");
            if (c.refused) {
                // The call must not return at all, so the line after it records a failure. The
                // case "in a reply" names no poll, which a poll reply otherwise answers with "Name
                // is required", so the excess of targets is reported ahead of the missing name.
                try {
                    message->FromNetworkFormat(isCommand, c.text, error);
                    ADD_FAILURE() << "not refused";
                } catch (const Tarvinox::LineRefused& refused) {
                    EXPECT_STREQ(refused.what(), "Too many targets.");
                }
            } else {
                EXPECT_TRUE(message->FromNetworkFormat(isCommand, c.text, error)) << error;
            }
        }
    }
    // A poll the program makes with more targets has no copy for the command queue.
    Tarvinox::SubscribePoll poll;
    poll.SetParameter("name", "p");
    // AddTarget itself accepts more than the bound; the limit shows only when the message is
    // cloned.
    poll.AddTarget(std::vector<std::string>(most + 1, "/a"));
    // A null result means no copy was made, so code that clones a poll has to check for it. The
    // unique_ptr frees the copy if one is returned after all.
    EXPECT_EQ(std::unique_ptr<Message>(poll.Clone()), nullptr);
}

TEST(SubscriptionMessagesDeathTest, ProgrammingErrorsStop) {
    // A null path stops the program, while a null format is allowed and stands for the default
    // one. The statement runs in a child process, and the pattern is a regular expression matched
    // against its error output, hence the escaped parentheses.
    EXPECT_DEATH(Tarvinox::ListPublishers().AddPublisher(nullptr, "x"), "\\(path\\) != NULL");
}

// Poll names are compared without regard to case, and two polls without a name count as the same.
// A poll with a name never matches one without, whichever of them came first, so both orders are
// in the table.
TEST(SubscriptionMessages, QueuedPollsOfOneNameReplaceEachOther) {
    const struct {
        const char* first;  ///< null: no name
        const char* second;
        bool same;
    } cases[] = {
        {"meters", "meters", true}, {"meters", "METERS", true}, {nullptr, nullptr, true},
        {"meters", nullptr, false}, {nullptr, "meters", false}, {"meters", "levels", false},
    };
    for (const auto& c : cases) {
        Tarvinox::PollSubscription first, second;
        first.SetParameter("name", c.first);
        second.SetParameter("name", c.second);
        EXPECT_EQ(second.Compare(first), c.same) << (c.first ? c.first : "~") << " " << (c.second ? c.second : "~");
    }
    // Sharing a name is not enough for subscribepoll: each one may carry different targets, so
    // neither stands in for the other in the queue.
    Tarvinox::SubscribePoll first, second;
    first.SetParameter("name", "meters");
    second.SetParameter("name", "meters");
    EXPECT_FALSE(second.Compare(first));
}

// --- Log rows ------------------------------------------------------------------------------

TEST(SubscriptionMessages, LogRowsReadAndWrittenBack) {
    // Only seqno decides whether a row is accepted: it must be a string or a number, and an empty
    // string will do. An unusable eventid, time or params is dropped without an error, so
    // "time":[1] just vanishes from the line written back. Inside params a null becomes an empty
    // string, which keeps the later params in their places.
    const struct {
        const char* text;
        const char* error;  ///< null: the read succeeds
        const char* line;   ///< the command written back
    } cases[] = {
        {R"({"seqno":5})", nullptr, R"(log {"seqno":"5"})"},
        {R"({"seqno":"7","eventid":2,"time":"100","params":["a",1,null]})", nullptr,
         R"(log {"eventid":"2","params":["a","1",""],"seqno":"7","time":"100"})"},
        {R"({"seqno":18446744073709551615,"eventid":null,"time":[1],"params":"x"})", nullptr,
         R"(log {"seqno":"18446744073709551615"})"},
        {R"({"seqno":1,"params":[["x"]]})", nullptr, R"(log {"seqno":"1"})"},
        {R"({"seqno":""})", nullptr, R"(log {"seqno":""})"},
        {"{}", "Seqno is required.", nullptr},
        {"", "Seqno is required.", nullptr},
        {R"({"seqno":null,"eventid":"1"})", "Seqno is required.", nullptr},
        {R"({"seqno":{"a":1}})", "Seqno is required.", nullptr},
        {"5", "Invalid JSON.", nullptr},
        {R"({"seqno":)", "Invalid JSON.", nullptr},
        {R"(["5"])", "Invalid JSON.", nullptr},
    };
    for (const auto& c : cases) {
        Tarvinox::LogRow row;
        std::string error;
        EXPECT_EQ(row.FromNetworkFormat(true, c.text, error), c.error == nullptr) << c.text;
        if (c.error != nullptr) {
            EXPECT_EQ(error, c.error) << c.text;
            // A refused row has no line to compare, and the checks below would read a null.
            continue;
        }
        EXPECT_EQ(row.ToNetworkFormat(true), c.line);
        const auto back = ReadBack(row, c.line, true);
        EXPECT_EQ(back->ToNetworkFormat(true), c.line);
    }
}

// AddParams adds to the end of the list and does not replace it, so the calls with a, b and then c
// give three params in that order.
TEST(SubscriptionMessages, LogRowParamsAppend) {
    Tarvinox::LogRow row;
    row.SetParameter("seqno", "1");
    row.AddParams({"a", "b"});
    row.AddParams({"c"});
    EXPECT_EQ(row.GetParams(), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(row.ToNetworkFormat(false), R"(@log {"params":["a","b","c"],"seqno":"1"})");
}

// --- The default JSON form -----------------------------------------------------------------

TEST(SubscriptionMessages, DefaultFormsWriteWhatWasGiven) {
    const struct {
        Factory factory;
        std::vector<std::pair<const char*, const char*>> parameters;
        bool isCommand;
        const char* line;
    } cases[] = {
        {CreateSubLog, {{"mark", "-5"}, {"priority", "2"}}, true, R"(sublog {"mark":"-5","priority":"2"})"},
        {CreateSubLog, {}, false, "@sublog {}"},
        {CreateUnsubLog, {}, true, "unsublog {}"},
        {CreateUnsubLog, {}, false, "@unsublog {}"},
        {CreateParameterSync,
         {{"direction", "Receive"}, {"path", "/x"}, {"State", "Begin"}, {"Length", "4294967295"}, {"Blocksize", "32768"},
          {"Checksum", "12"}},
         false,
         R"(@ParameterSync {"Blocksize":"32768","Checksum":"12","Direction":"Receive","Length":"4294967295",)"
         R"("State":"Begin","path":"/x"})"},
        {CreateJSONSync, {{"JSON", R"({"a":1})"}}, true, R"(sync {"JSON":"{\"a\":1}"})"},
    };
    for (const auto& c : cases) {
        const auto message = Make(c.factory);
        for (const auto& parameter : c.parameters) {
            // SetParameter reports whether it took the parameter, so a name missing from the
            // word's table fails here and not as a puzzling difference in the line.
            EXPECT_TRUE(message->SetParameter(parameter.first, parameter.second)) << parameter.first;
        }
        EXPECT_EQ(message->ToNetworkFormat(c.isCommand), c.line);
        const auto back = ReadBack(*message, c.line, c.isCommand);
        EXPECT_EQ(back->ToNetworkFormat(c.isCommand), c.line);
    }
    // Meters has no named parameters and so does not fit the table above. AddAutoParameter numbers
    // them from zero in the order of the calls, and reading the line back must keep both names and
    // order.
    Tarvinox::GetMeters meters;
    meters.AddAutoParameter("1");
    meters.AddAutoParameter("-20");
    EXPECT_EQ(meters.ToNetworkFormat(true), R"(Meters {"p0":"1","p1":"-20"})");
    const auto back = ReadBack(meters, meters.ToNetworkFormat(true), true);
    EXPECT_EQ(back->ToNetworkFormat(true), R"(Meters {"p0":"1","p1":"-20"})");
}

// Runs the words through BuildMessage, because the older form is a list of positions and not an
// object that FromNetworkFormat is given. The first word after the command fills mark and the
// second fills priority; a single word holding an object is read by its names instead.
TEST(SubscriptionMessages, SubLogOldFormFillsMarkAndPriority) {
    Tarvinox::MessageSignalMap map;
    Tarvinox::Signal<Tarvinox::MessageSignalData> signal;
    // The handler finds the class to build through this entry, so sublog must be in the map before
    // BuildMessage is called.
    map.SetMessageSignalFactory(Tarvinox::MessageSignalFactory("sublog", &signal, CreateSubLog, nullptr));
    Tarvinox::MessageHandlerService handler(map, nullptr, nullptr);
    const struct {
        std::vector<std::string> words;  ///< as the line parser splits them
        const char* mark;
        const char* priority;  ///< null: not given
    } cases[] = {
        {{"sublog", "100", "2"}, "100", "2"},  // sublog ["100","2"]
        {{"sublog", R"({"mark":"-3","priority":"1"})"}, "-3", "1"},
        {{"sublog", R"({"mark":-3})"}, "-3", nullptr},
    };
    for (const auto& c : cases) {
        Tarvinox::MessageSignalFactory entry;
        const std::unique_ptr<Message> message(handler.BuildMessage(c.words, entry));
        // An ASSERT, since the lines after it use the message and a null would crash the whole
        // run.
        ASSERT_NE(message, nullptr);
        EXPECT_STREQ(message->GetParameter("mark"), c.mark);
        if (c.priority != nullptr) {
            EXPECT_STREQ(message->GetParameter("priority"), c.priority);
        } else {
            EXPECT_FALSE(Tarvinox::HasValue(*message, "priority"));
        }
    }
}

// --- The publishers listing ----------------------------------------------------------------

TEST(SubscriptionMessages, PublishersAreWrittenStyled) {
    // The paths are added out of order to show that the listing sorts them. A null or empty format
    // is written as "default", while a given "Default" keeps its spelling and counts as a separate
    // format. One format is written as a string, several as an array. The command comes last
    // because "/" sorts before "c".
    Tarvinox::ListPublishers list;
    list.AddPublisher("/b", "dB");
    list.AddPublisher("/a", nullptr);
    list.AddPublisher("/c", "Default");
    list.AddPublisher("/c", "");
    const std::string line = list.ToNetworkFormat(false);
    EXPECT_EQ(line,
              "@list {\n"
              "\t\"/a\" : \"default\",\n"
              "\t\"/b\" : \"dB\",\n"
              "\t\"/c\" : \n"
              "\t[\n"
              "\t\t\"Default\",\n"
              "\t\t\"default\"\n"
              "\t],\n"
              "\t\"command\" : \"publishers\"\n"
              "}\n");
    EXPECT_EQ(Tarvinox::ListPublishers().ToNetworkFormat(true), "list {\n\t\"command\" : \"publishers\"\n}\n");

    // The tabs and line breaks of the styled form are JSON whitespace, so the same reader takes
    // it. The maps are compared directly, which also shows that one string and an array of several
    // come back as lists.
    const auto back = ReadBack(list, line, false);
    EXPECT_EQ(dynamic_cast<Tarvinox::ListPublishers&>(*back).GetPublishers(), list.GetPublishers());
}

// The object mixes the command with the paths. A null format reads as "default" and a number as
// its digits. A path whose value is an object or a nested array is left out, and an empty array
// keeps the path with no formats. The command must be exactly "publishers": another case, an array
// or a missing member is refused.
TEST(SubscriptionMessages, PublishersRead) {
    typedef Tarvinox::ListPublishers::PublisherMap Publishers;
    const struct {
        const char* text;
        bool ok;
        Publishers publishers;
    } cases[] = {
        {R"({"command":"publishers"})", true, {}},
        {R"({"command":"publishers","/a":null,"/b":"dB","/c":["x",2],"/d":5,"/e":{"x":1},"/f":[[1]],"/g":[]})",
         true,
         {{"/a", {"default"}}, {"/b", {"dB"}}, {"/c", {"x", "2"}}, {"/d", {"5"}}, {"/g", {}}, {"/z", {"old"}}}},
        {R"({"command":"Publishers","/a":"x"})", false, {{"/z", {"old"}}}},
        {R"({"command":["publishers"]})", false, {{"/z", {"old"}}}},
        {R"({"/a":"x"})", false, {{"/z", {"old"}}}},
        {R"(["publishers"])", false, {{"/z", {"old"}}}},
        {"publishers", false, {{"/z", {"old"}}}},
    };
    for (const auto& c : cases) {
        Tarvinox::ListPublishers list;
        // Put in before the read to show what becomes of earlier entries: a successful read leaves
        // paths it does not mention, and a refused one changes nothing.
        list.AddPublisher("/z", "old");
        std::string error;
        EXPECT_EQ(list.FromNetworkFormat(false, c.text, error), c.ok) << c.text;
        if (!c.ok) {
            EXPECT_EQ(error, "Missing list command name: publishers") << c.text;
        }
        Publishers expected = c.publishers;
        // Successful cases need not list /z in the table, as it is added here. The refused ones
        // name it themselves, since it is all they may hold.
        if (c.ok) expected["/z"] = {"old"};
        EXPECT_EQ(list.GetPublishers(), expected) << c.text;
    }
    // A path read again has its formats replaced.
    Tarvinox::ListPublishers list;
    list.AddPublisher("/b", "X");
    std::string error;
    // AddPublisher would have put dB beside X, as it does for /c in the test above. Reading drops
    // X instead, so a repeated listing does not pile up formats no longer published.
    ASSERT_TRUE(list.FromNetworkFormat(false, R"({"command":"publishers","/b":"dB"})", error));
    EXPECT_EQ(list.GetPublishers(), (Publishers{{"/b", {"dB"}}}));
}

}  // namespace
