// Received bytes through the framing, the parser of received lines and the message
// handler, wired as the dispatcher wires them.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Bye.h"
#include "Formatter.h"
#include "MachineParser.h"
#include "MessageBuilder.h"
#include "LineRecorder.h"
#include "MessageSignalMap.h"
#include "RaiseLine.h"
#include "TestMessages.h"

namespace {

using namespace messagestest;
using Tarvinox::Message;
using Tarvinox::MessageSignalData;
using Tarvinox::MessageSignalFactory;

/// Word "sublog"; positional mark and priority.
class SubLog : public Tarvinox::FixedOrderMessage {
public:
    // Names() is static, so it can run here, before any part of this object has been constructed.
    SubLog() : FixedOrderMessage(Names()) {}
    const char* CommandName() const override { return "sublog"; }
    Message* NewInstance() const override { return new SubLog(); }
    static const char* const* Names() {
        // The null entry ends the list. The order is the positional order: ["100","2"] gives mark
        // 100 and priority 2.
        static const char* const parameterNames[] = {"mark", "priority", nullptr};
        return parameterNames;
    }
};
Message* CreateSubLog() {
    return new SubLog();
}

struct Seen {
    std::string word;
    std::string text;
    std::vector<std::pair<std::string, std::string>> parameters;
};

class MiniDispatcher : public LineRecorder {
public:
    // The four words share one signal, so seen holds the messages in arrival order whatever their
    // word. The handler captures this, so a dispatcher must stay where it was built.
    MiniDispatcher() {
        map.SetMessageSignalFactory(MessageSignalFactory("sublog", &signal, CreateSubLog, nullptr));
        map.SetMessageSignalFactory(MessageSignalFactory("bye", &signal, CreateBye, nullptr));
        map.SetMessageSignalFactory(MessageSignalFactory("cmd", &signal, CreateCmdMessage, nullptr));
        map.SetMessageSignalFactory(MessageSignalFactory("alias", &signal, CreateVarArgsTestMessage, nullptr));
        signal.Connect([this](MessageSignalData& data) {
            Seen s{data.Command()->CommandName(), data.Text(), {}};
            // Only value 0 of a parameter is kept, so a Seen shows a single value for each name.
            for (const auto& p : data.Command()->GetParameters()) s.parameters.emplace_back(p.ParameterName(), p.ParameterValue(0));
            seen.push_back(s);
        });
    }

    // Replaces the recording done by LineRecorder, so lines stays empty here and results go to
    // seen. The parser finds the JSON through this owner and connection, not through text, and so
    // has to run while the parse state of the line still exists.
    void MessageReceived(void* connection, bool reliable, const std::string& text,
                         const boost::asio::ip::udp::endpoint& sender) override {
        Tarvinox::TarvinoxParser parser(this, connection);
        messagestest::RaiseLine(map, connection, reliable, text, parser, sender);
    }

    Tarvinox::MessageSignalMap map;
    Tarvinox::Signal<MessageSignalData> signal;
    std::vector<Seen> seen;
};

using Params = std::vector<std::pair<std::string, std::string>>;

// Seven lines go in and six messages come out: in "sublog 100 2" the value is 100, and the 2 after
// it makes the framing reject the line. The cmd cases also show that a parameter left unset reads
// as its own name, "b" or "a".
TEST(Dispatch, ReceivedLinesBecomeMessages) {
    MiniDispatcher dispatcher;
    ASSERT_TRUE(dispatcher.FeedStream(&dispatcher,
                                      "sublog [\"100\",\"2\"]\n"
                                      "sublog 100 2\n"
                                      "bye {\"service\":\"tqln\"}\n"
                                      "  cmd {\"a\" : \"x\",\n \"b\":[1]}  \r\n"
                                      "cmd [\"q\\\"uote\",\"2\"]\n"
                                      "alias {\"name\":\"n\",\"p1\":\"b\",\"p0\":\"a\"}\n"
                                      "cmd [{\"x\":1}]\n"));
    // Asserted rather than expected, because the checks below index seen up to 5.
    ASSERT_EQ(dispatcher.seen.size(), 6u);
    EXPECT_EQ(dispatcher.seen[0].parameters, (Params{{"mark", "100"}, {"priority", "2"}}));
    EXPECT_EQ(dispatcher.seen[0].text, "sublog [\"100\",\"2\"]");
    EXPECT_EQ(dispatcher.seen[1].parameters, (Params{{"service", "tqln"}}));
    EXPECT_EQ(dispatcher.seen[2].parameters, (Params{{"b", "b"}, {"a", "x"}}));  // array member skipped
    EXPECT_EQ(dispatcher.seen[2].text, "cmd {\"a\" : \"x\",\n \"b\":[1]}");
    EXPECT_EQ(dispatcher.seen[3].parameters, (Params{{"b", "q\"uote"}, {"a", "2"}}));
    // The order is that of the message, not of the line, which gives p1 before p0.
    EXPECT_EQ(dispatcher.seen[4].parameters, (Params{{"name", "n"}, {"p0", "a"}, {"p1", "b"}}));
    // An array holding an object is not spread over the parameters: its whole text becomes the
    // first one, b.
    EXPECT_EQ(dispatcher.seen[5].parameters, (Params{{"b", "[{\"x\":1}]"}, {"a", "a"}}));
}

// Round trip: the quote and the backslash must be escaped by the builder and unescaped on receipt
// to come back unchanged.
TEST(Dispatch, OwnOldFormReadsBack) {
    MiniDispatcher dispatcher;
    OldFormMessage message;
    message.SetParameter("b", "say \"hi\"");
    message.SetParameter("a", "back\\slash");
    Tarvinox::MachineParser parser;
    Tarvinox::Formatter formatter(parser);
    const std::string line = Tarvinox::MessageBuilder(formatter).BuildMessage(message, true);
    // The added newline completes the line on a stream; without it the framing could go on waiting
    // for more.
    ASSERT_TRUE(dispatcher.FeedStream(&dispatcher, line + "\n"));
    ASSERT_EQ(dispatcher.seen.size(), 1u);
    EXPECT_EQ(dispatcher.seen[0].parameters, (Params{{"b", "say \"hi\""}, {"a", "back\\slash"}}));
}

}  // namespace
