/*
 * Feeds received lines through MessageHandlerService and checks what the observers of the signals
 * get to see. The fixture registers command words in a MessageSignalMap and connects one recording
 * lambda to both of its signals. Raise and RaisePlain differ only in the parser that splits the
 * line; both go through RaiseLine, and what reaches a signal is copied into `seen`, which the
 * tests then compare. Tests of the header split and of parameter filling call the service
 * directly.
 */
#include <gtest/gtest.h>

#include <boost/exception/exception.hpp>
#include <boost/throw_exception.hpp>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "ConsoleLogCapture.h"
#include "MachineParser.h"
#include "MessageHandlerService.h"
#include "MessageSignalMap.h"
#include "RaiseLine.h"
#include "TestMessages.h"

namespace {

using namespace messagestest;
using Tarvinox::Message;
using Tarvinox::MessageHandlerArgs;
using Tarvinox::MessageHandlerService;
using Tarvinox::MessageSignalData;
using Tarvinox::MessageSignalFactory;
using Tarvinox::MessageSignalMap;
using Tarvinox::Signal;

/// Word "unrecognized"; carries the word nobody registered.
class Unrecognized : public Tarvinox::FixedOrderMessage {
public:
    Unrecognized() : FixedOrderMessage(Names()) {}
    const char* CommandName() const override { return "unrecognized"; }
    Message* NewInstance() const override { return new Unrecognized(); }
    static const char* const* Names() {
        // The table is passed on as a bare pointer without a count, so it must be static to
        // outlive this call and must end in nullptr.
        static const char* const parameterNames[] = {"command", nullptr};
        return parameterNames;
    }
};
Message* CreateUnrecognized() {
    return new Unrecognized();
}

/// Word "old"; dispatched as "svc" with the same service.
class Transforming : public ServiceMessage {
public:
    const char* CommandName() const override { return "old"; }
    Message* NewInstance() const override { return new Transforming(); }
    // Carries over only the service value, which the inherited ServiceMessage table makes
    // available here. The line `old {"service":"s"}` therefore arrives as "svc" with service =
    // "s".
    Message* Transform() override {
        auto* replacement = new ServiceMessage();
        replacement->SetParameter("service", GetParameter("service"));
        return replacement;
    }
};
Message* CreateTransforming() {
    return new Transforming();
}

/// What an observer saw of one raised message.
struct MessageHandlerSeen {
    std::string word;
    bool reply = false;
    // Name and first value, in the order the message lists them. Placeholders are included, so a
    // parameter the line did not give shows up as its own name.
    std::vector<std::pair<std::string, std::string>> parameters;
    std::string text;
    // Both paths stay empty when the message carries no forward info.
    std::string targets;
    std::string sources;
};

/// Splits off the command word and keeps the rest of the line as one word, as the parser
/// of received lines hands on a JSON object.
struct JsonLineParser : Tarvinox::MachineParser {
    void ParseLine(const std::string& line, std::vector<std::string>& words, int) override {
        // Without a blank, find returns npos and substr takes the whole line, so even an empty
        // line yields one (empty) word. `cmd {"a":"1"}` yields "cmd" and `{"a":"1"}`.
        const size_t blank = line.find(' ');
        words.push_back(line.substr(0, blank));
        if (blank != std::string::npos) words.push_back(line.substr(blank + 1));
    }
};

// Records what is handed over for forwarding. The words pile up over several calls while the paths
// show only the latest one. The message must carry forward info, as the pointer is used without a
// check.
struct Forwarder : Tarvinox::IForwardMessageService {
    void ForwardMessage(const Message* message) override {
        forwarded.push_back(message->CommandName());
        targets = message->GetMessageForwardInfo()->GetTargetPaths();
        sources = message->GetMessageForwardInfo()->GetSourcePaths();
    }
    std::vector<std::string> forwarded;
    std::string targets;
    std::string sources;
};

class MessageHandlerTest : public testing::Test {
protected:
    MessageHandlerTest() {
        // Registered in capitals on purpose: the tests find it as "cmd", because the map folds
        // case.
        map.SetMessageSignalFactory(MessageSignalFactory("CMD", &cmdSignal, CreateCmdMessage, nullptr));
        map.SetMessageSignalFactory(MessageSignalFactory("svc", &svcSignal, CreateServiceMessage, nullptr));
        map.SetMessageSignalFactory(MessageSignalFactory("disco", &cmdSignal, CreateInOrderTestMessage, nullptr));
        map.SetMessageSignalFactory(MessageSignalFactory("alias", &cmdSignal, CreateVarArgsTestMessage, nullptr));
        map.SetMessageSignalFactory(MessageSignalFactory("get", &cmdSignal, CreatePathMessage, nullptr));
        // Lines whose word has no entry are raised through this one, so the tests for unknown
        // words depend on it.
        map.SetMessageSignalFactory(MessageSignalFactory("unrecognized", &cmdSignal, CreateUnrecognized, nullptr));
        map.SetMessageSignalFactory(MessageSignalFactory("old", &cmdSignal, CreateTransforming, nullptr));
        // An entry with a creating function but no signal: its message can be built, but there is
        // nowhere to raise it.
        map.SetMessageSignalFactory(MessageSignalFactory("silent", nullptr, CreateCmdMessage, nullptr));
        // Shared by both signals, so `seen` holds the messages of all registered words in the
        // order they were raised. It stores copies, so no test needs a message to outlive its
        // raise.
        const auto record = [this](MessageSignalData& data) {
            MessageHandlerSeen s;
            s.word = data.Command()->CommandName();
            s.reply = data.Command()->GetIsReply();
            // The value goes straight into a std::string, which must not be built from null; this
            // relies on listed parameters having a first value.
            for (const auto& p : data.Command()->GetParameters()) s.parameters.emplace_back(p.ParameterName(), p.ParameterValue(0));
            s.text = data.Text();
            if (const auto* info = data.Command()->GetMessageForwardInfo()) {
                s.targets = info->GetTargetPaths();
                s.sources = info->GetSourcePaths();
            }
            seen.push_back(s);
        };
        cmdSignal.Connect(record);
        svcSignal.Connect(record);
    }

    /// Raises one line, split into its word and its JSON value; returns the arguments as
    /// written back.
    MessageHandlerArgs Raise(const std::string& line, Tarvinox::IForwardMessageService* forwarder = nullptr) {
        // The returned arguments still point at this parser and at the caller's line. Once the
        // calling statement is over, read only plain values from them, such as rawTextSize.
        JsonLineParser parser;
        return Raise(line, parser, forwarder);
    }

    /// Raises one line split by the plain rule into positional words.
    MessageHandlerArgs RaisePlain(const std::string& line) {
        Tarvinox::MachineParser parser;
        return Raise(line, parser, nullptr);
    }

    MessageHandlerArgs Raise(const std::string& line, Tarvinox::IParser& parser,
                             Tarvinox::IForwardMessageService* forwarder) {
        // The fixture's own address serves as a non-null connection, and the empty braces give a
        // default sender endpoint.
        return RaiseLine(map, this, true, line, parser, {}, forwarder);
    }

    MessageSignalMap map;
    Signal<MessageSignalData> cmdSignal;
    Signal<MessageSignalData> svcSignal;
    std::vector<MessageHandlerSeen> seen;
};

using Params = std::vector<std::pair<std::string, std::string>>;

TEST_F(MessageHandlerTest, MapLookups) {
    // Lookups ignore both the case and the leading "@" that marks a reply, so a command and its
    // reply share one entry.
    EXPECT_EQ(map.GetMessageSignalFactory("@CMD").MessageSignal(), &cmdSignal);
    EXPECT_EQ(map.GetMessageSignalFactory("Cmd").Command(), "cmd");
    // An unknown word gives an entry with null members instead of failing, so callers have to test
    // the members.
    EXPECT_EQ(map.GetMessageSignalFactory("nosuch").MessageFactory(), nullptr);
    EXPECT_EQ(map.GetMessageSignalFactory("nosuch").MessageSignal(), nullptr);
    // Unlike a lookup, removal does not strip the "@": this call leaves the entry in place, and
    // only the bare word removes it, in whatever case.
    map.RemoveMessageSignalFactory("@cmd");
    EXPECT_NE(map.GetMessageSignalFactory("cmd").MessageFactory(), nullptr);
    map.RemoveMessageSignalFactory("CMD");
    EXPECT_EQ(map.GetMessageSignalFactory("cmd").MessageFactory(), nullptr);

    std::vector<std::string> words;
    for (const auto& entry : map.GetMessageSignals()) words.push_back(entry.Command());
    // Eight words were registered and "cmd" is gone, which leaves seven, listed in sorted order
    // rather than in order of registration.
    EXPECT_EQ(words, (std::vector<std::string>{"alias", "disco", "get", "old", "silent", "svc", "unrecognized"}));
}

TEST_F(MessageHandlerTest, RaisesCommandsAndReplies) {
    Raise(R"(cmd {"a":"1"})");
    Raise(R"(@CMD {"a":"1"})");
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].word, "cmd");
    EXPECT_FALSE(seen[0].reply);
    // The line gives only "a". "b" keeps its placeholder and comes first, because the message
    // lists its table order and not the order of the JSON.
    EXPECT_EQ(seen[0].parameters, (Params{{"b", "b"}, {"a", "1"}}));
    EXPECT_EQ(seen[0].text, R"(cmd {"a":"1"})");
    EXPECT_TRUE(seen[1].reply);
    EXPECT_EQ(seen[1].parameters, (Params{{"b", "b"}, {"a", "1"}}));
}

TEST_F(MessageHandlerTest, UnregisteredWordsBecomeUnrecognized) {
    // Only the unknown word survives, as the "command" parameter. The JSON member here and p1 to
    // p3 below are not passed on as parameters, though the text keeps the whole line.
    Raise(R"(nosuch {"x":1})");
    RaisePlain("nosuch p1 p2 p3");
    ASSERT_EQ(seen.size(), 2u);
    for (const MessageHandlerSeen& s : seen) {
        EXPECT_EQ(s.word, "unrecognized");
        EXPECT_EQ(s.parameters, (Params{{"command", "nosuch"}}));
    }
    EXPECT_EQ(seen[1].text, "nosuch p1 p2 p3");
}

TEST_F(MessageHandlerTest, EmptyLinesRaiseNothing) {
    Raise("");
    // The parser makes an empty word and a rest of two blanks from this, and a single empty word
    // from the empty line. An empty word must not end up as "unrecognized".
    Raise("   ");
    EXPECT_TRUE(seen.empty());
}

TEST_F(MessageHandlerTest, ForwardHeader) {
    Forwarder forwarder;
    // The first target is this hop. Since t2 is still to come, t1 moves to the front of the
    // sources and the message goes to the forwarder instead of a signal.
    Raise(R"([t1&t2][s1]get {"path":"/a"})", &forwarder);
    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(forwarder.forwarded, (std::vector<std::string>{"get"}));
    EXPECT_EQ(forwarder.targets, "t2");
    EXPECT_EQ(forwarder.sources, "t1&s1");

    // With a single target the line has arrived: it is raised here, and both paths stay as they
    // were sent.
    Raise(R"([t1][s1]get {"path":"/a"})", &forwarder);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].word, "get");
    EXPECT_EQ(seen[0].targets, "t1");
    EXPECT_EQ(seen[0].sources, "s1");

    // An empty target part makes this no header at all, so the brackets stay in the word and no
    // entry matches it. The forwarder count is still 1 from the first line.
    Raise("[][s1]get", &forwarder);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1].word, "unrecognized");
    EXPECT_EQ(seen[1].parameters, (Params{{"command", "[][s1]get"}}));
    EXPECT_EQ(forwarder.forwarded.size(), 1u);
}

TEST_F(MessageHandlerTest, SeparateMessageForwardHeader) {
    MessageHandlerService handler(map, nullptr, nullptr);
    const struct {
        const char* word;
        const char* rest;
        const char* targets;  // null: no header
        const char* sources;
    } cases[] = {
        {"[a&b][c]get", "get", "a&b", "c"},
        {"[a]junk[c]@get", "@get", "a", "c"},
        {"get", "get", nullptr, nullptr},
        {"[a]get", "[a]get", nullptr, nullptr},
        {"[a][c", "[a][c", nullptr, nullptr},
        {"[][c]get", "[][c]get", nullptr, nullptr},
        {"[a][]get", "[a][]get", nullptr, nullptr},
        {"x[a][c]get", "x[a][c]get", nullptr, nullptr},
    };
    // A header needs two closed, non-empty bracket parts, the first at the very start of the word.
    // Text between the parts is dropped: "[a]junk[c]@get" gives target a, source c and the rest
    // "@get". In the other cases the word must come back unchanged along with a null result.
    for (const auto& c : cases) {
        std::string word = c.word;
        // The caller owns the returned info.
        std::unique_ptr<Tarvinox::MessageForwardInfo> info(handler.SeparateMessageForwardHeader(word));
        EXPECT_EQ(word, c.rest) << c.word;
        if (c.targets == nullptr) {
            EXPECT_EQ(info, nullptr) << c.word;
            continue;
        }
        ASSERT_NE(info, nullptr) << c.word;
        EXPECT_EQ(info->GetTargetPaths(), c.targets);
        EXPECT_EQ(info->GetSourcePaths(), c.sources);
    }
}

TEST_F(MessageHandlerTest, WithoutForwarderFurtherTargetsAreDropped) {
    sturmetest::ConsoleLogCapture log(TarvinoxLog::kWarning);
    // After t1 the target t2 remains, so the line is not for this hop. With no forwarder it may
    // not be raised locally either; a warning is the only trace.
    Raise("[t1&t2][s1]get {}");
    EXPECT_TRUE(seen.empty());
    EXPECT_NE(log.Text().find("No forwarder"), std::string::npos);
}

TEST_F(MessageHandlerTest, ParameterWords) {
    RaisePlain("svc hello");      // one word that is not JSON: positional
    RaisePlain("svc [1,2]");      // one word that is a JSON array: not an object, positional
    RaisePlain("cmd 1 2 3");      // several words: positional, extra ignored
    RaisePlain("alias n v1 v2");  // var-args: extras become p0, p1
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[0].parameters, (Params{{"service", "hello"}}));
    EXPECT_EQ(seen[1].parameters, (Params{{"service", "[1,2]"}}));
    EXPECT_EQ(seen[2].parameters, (Params{{"b", "1"}, {"a", "2"}}));
    EXPECT_EQ(seen[3].parameters, (Params{{"name", "n"}, {"p0", "v1"}, {"p1", "v2"}}));
}

TEST_F(MessageHandlerTest, PopulateParams) {
    InOrderTestMessage reply;
    reply.SetIsReply(true);
    // The first word is the command and is skipped. In a reply the others are read as name and
    // value in turn, so four words make two parameters.
    MessageHandlerService::PopulateParams(&reply, {"@disco", "name1", "value1", "name2", "value2"});
    EXPECT_STREQ(reply.GetParameter("name1"), "value1");
    EXPECT_STREQ(reply.GetParameter("name2"), "value2");
    EXPECT_EQ(reply.GetParameters().size(), 2u);

    InOrderTestMessage command;
    // In a command of the same type each word serves as both name and value, so the same four
    // words make four parameters.
    MessageHandlerService::PopulateParams(&command, {"disco", "name1", "value1", "name2", "value2"});
    EXPECT_STREQ(command.GetParameter("name1"), "name1");
    EXPECT_STREQ(command.GetParameter("value1"), "value1");
    EXPECT_EQ(command.GetParameters().size(), 4u);

    CmdMessage fixed;
    MessageHandlerService::PopulateParams(&fixed, {"cmd", "1", "2", "3"});
    EXPECT_STREQ(fixed.GetParameter("b"), "1");
    EXPECT_STREQ(fixed.GetParameter("a"), "2");

    VarArgsTestMessage varArgs;
    MessageHandlerService::PopulateParams(&varArgs, {"alias", "1", "2"});
    EXPECT_STREQ(varArgs.GetParameter("name"), "1");
    EXPECT_STREQ(varArgs.GetParameter("p0"), "2");
}

TEST_F(MessageHandlerTest, TransformReplacesTheMessageAndItsEntry) {
    Raise(R"(old {"service":"s"})");
    ASSERT_EQ(seen.size(), 1u);
    // The observer sees the replacement and its word, not the message that was built for "old".
    EXPECT_EQ(seen[0].word, "svc");
    EXPECT_EQ(seen[0].parameters, (Params{{"service", "s"}}));
}

TEST_F(MessageHandlerTest, WordWithoutSignalIsBuiltAndDropped) {
    Raise("silent {}");
    EXPECT_TRUE(seen.empty());
}

TEST_F(MessageHandlerTest, ObserversAnnounceBlocksAndReplaceCommands) {
    svcSignal.Connect([](MessageSignalData& data) {
        data.SetRawTextSize(40);
        data.SetRawBinarySize(3);
        data.ReplaceCommand(new CmdMessage());  // the handler deletes the replacement
    });
    // The block sizes an observer sets on the signal data come back to the caller through the
    // arguments.
    const MessageHandlerArgs args = Raise("svc {}");
    EXPECT_EQ(args.rawTextSize, 40u);
    EXPECT_EQ(args.rawBinarySize, 3u);
}

TEST_F(MessageHandlerTest, ExceptionsFromObserversAreLoggedAndTheLineDropped) {
    // Captured by reference, so the loop below picks the exception: 0 a standard one, 1 one thrown
    // through Boost, 2 a plain int, which has no text and is logged as unknown.
    int which = 0;
    svcSignal.Connect([&which](MessageSignalData& data) {
        // Replacing before the throw means the handler holds a replacement when the exception
        // arrives and has to delete it on that path too.
        data.ReplaceCommand(new CmdMessage());
        if (which == 0) throw std::runtime_error("std failure");
        if (which == 1) BOOST_THROW_EXCEPTION(std::logic_error("boost failure"));
        throw 5;
    });
    for (which = 0; which < 3; ++which) {
        // A fresh capture for each round, so that text logged by an earlier round cannot satisfy
        // the checks. The exception must also stay inside Raise, or the test would fail here.
        sturmetest::ConsoleLogCapture log(TarvinoxLog::kError);
        Raise("svc {\"service\":\"x\"}");
        const std::string text = log.Text();
        EXPECT_NE(text.find("Exception while handling \"svc\""), std::string::npos) << text;
        EXPECT_NE(text.find(which == 0 ? "std failure" : which == 1 ? "boost failure" : "unknown exception"),
                  std::string::npos)
            << text;
    }
}

struct ReplyObserver : Tarvinox::ISignalObserver<MessageSignalData> {
    void SignalRaised(MessageSignalData& data) override { words.push_back(data.Command()->CommandName()); }
    std::vector<std::string> words;
};

TEST_F(MessageHandlerTest, MapPassesRepliesToTheirHandler) {
    ReplyObserver replies;
    // The handler is stored under the bare lower-case word, so "@SVC" reaches the "svc" entry.
    map.SetReplyHandler("@SVC", &replies);
    map.SetReplyHandler("nosuch", &replies);  // ignored
    EXPECT_EQ(map.GetMessageSignalFactory("svc").GetReplyHandler(), &replies);
    // The map is itself an observer. Only once it is connected to the signal can it pass replies
    // on to the handler set for their word.
    svcSignal.Connect(&map);
    Raise("@svc {}");
    Raise("svc {}");  // a command reaching the map is not a reply: nothing
    EXPECT_EQ(replies.words, (std::vector<std::string>{"svc"}));
}

}  // namespace
