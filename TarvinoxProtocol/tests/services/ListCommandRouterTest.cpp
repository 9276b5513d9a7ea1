// The list router on the recording transport: which listing each request becomes and who
// gets it, the errors it answers itself, replies, and the request message read and written
// back; then the router inside the runtime behind the dispatcher.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "CommandInterfaceFakes.h"
#include "Disco.h"
#include "ErrorReplyLine.h"
#include "FakeTransport.h"
#include "JSONStorage.h"
#include "ListAliases.h"
#include "ListCommand.h"
#include "ListCommandDiscovered.h"
#include "ListCommandRouter.h"
#include "ListInterfaces.h"
#include "ListPresets.h"
#include "ListPublishers.h"
#include "MemoryFileSystem.h"
#include "OstrelLibraryOwner.h"
#include "RecordingDeviceState.h"
#include "RecordingTransport.h"
#include "RunTarvinox.h"

namespace {

using Tarvinox::ListCommand;
using Tarvinox::ListCommandRouter;
using Tarvinox::MessageSignalData;

// Two distinct keys for connections, compared but not dereferenced here. The second lets a test
// show that state or traffic belongs to one peer and not the other.
void* const kA = reinterpret_cast<void*>(0x1000);
void* const kB = reinterpret_cast<void*>(0x2000);

/// Records what one target was handed: the class, word and "command" of the message, the
/// connection and the sender.
class RecordingTarget : public Tarvinox::ISignalObserver<MessageSignalData> {
public:
    // The texts are copies because the message is deleted as soon as the raise returns. The two
    // pointers are kept for comparison alone.
    struct Raise {
        std::string type;
        std::string word;
        std::string command;
        void* connection;
        Tarvinox::IReportInterface* sender;
    };

    void SignalRaised(MessageSignalData& data) override {
        // Applied to a reference to a polymorphic class, typeid below names the object's real
        // class, which tells a ListAliases from a plain ListCommand.
        const Tarvinox::Message& message = *data.Command();
        // The parameter may be absent, and building a std::string from null is undefined, so
        // absence is recorded as an empty text.
        const char* command = message.GetParameter("command");
        raises.push_back(Raise{typeid(message).name(), message.CommandName(), command != nullptr ? command : "",
                               data.Source(), data.GetSender()});
    }

    // Grows with each raise, so a test that loops over cases has to clear it between them.
    std::vector<Raise> raises;
};

/// The message of a received line, read as the dispatcher does: one JSON argument through
/// the class's reader, falling back to the old form, where the words fill the parameters.
Tarvinox::Message* Read(const std::string& line) {
    // The caller owns the result. The word itself is not examined, so "LIST" and "list" give the
    // same message.
    auto* message = new ListCommand();
    const size_t blank = line.find(' ');
    // Has to come before the reading below, which passes the reply flag on to the reader.
    if (line[0] == '@') message->SetIsReply(true);
    if (blank == std::string::npos) return message;
    const std::string rest = line.substr(blank + 1);
    std::string error;
    // For "list publishers" the rest is "publishers", which is not JSON, so it becomes the
    // "command" parameter whole. A bare "list" has returned above without any command.
    if (!message->FromNetworkFormat(!message->GetIsReply(), rest, error)) {
        message->SetParameter(ListCommand::kCommand, rest.c_str());
    }
    return message;
}

using servicetest::ErrorReply;

class ListCommandRouterTest : public testing::Test {
protected:
    /// Raises `line` on the router's signal from connection kA; what kA got back.
    std::string Raise(ListCommandRouter& router, const std::string& line) {
        transport.sent.clear();
        // The data lives on the stack and carries a heap message, which is freed below once the
        // raise is over.
        MessageSignalData data(kA, true, line, Read(line), nullptr);
        router.ListCommandSignal().Raise(data);
        // Frees the message the data holds after the raise, asked for again rather than remembered
        // from Read.
        delete data.GetCommand();
        std::string back;
        for (const auto& sent : transport.sent) {
            // Checked per send, so bytes for any other connection are reported instead of being
            // mixed into the result.
            EXPECT_EQ(sent.connection, kA);
            back += sent.bytes;
        }
        return back;
    }

    /// Every target's raises, cleared.
    void ClearTargets() {
        // Visits the targets by pointer so that the members themselves are cleared and not copies.
        for (RecordingTarget* target : {&discovered, &publishers, &presets, &commandInterface, &replies}) {
            target->raises.clear();
        }
    }

    // The router is given the addresses of the transport and the targets, so they are declared
    // before it and outlive it.
    protocoltest::RecordingTransport transport;
    RecordingTarget discovered;
    RecordingTarget publishers;
    RecordingTarget presets;
    RecordingTarget commandInterface;
    RecordingTarget replies;
    // The command interface target is not among the arguments; a test that wants it calls
    // SetCommandInterfaceService, and without that call its two listings are refused.
    ListCommandRouter router{&transport, nullptr, &discovered, &publishers, &presets, &replies};
};

TEST_F(ListCommandRouterTest, EachListingReachesItsServiceWithTheCommandAsWritten) {
    router.SetCommandInterfaceService(&commandInterface);
    // The type is held by reference because std::type_info cannot be copied.
    struct Case {
        const char* line;
        RecordingTarget* target;
        const std::type_info& type;
        const char* word;
        const char* command;
    };
    // The option is matched without regard to case, yet the target sees it as written: "PRESETS"
    // stays "PRESETS". The word stays "list" except for the discovered listing, whose message has
    // "discovered" as its word. The last row takes the old form without JSON.
    const Case cases[] = {
        {R"(list {"command":"aliases"})", &commandInterface, typeid(Tarvinox::ListAliases), "list", "aliases"},
        {R"(list {"command":"Interfaces"})", &commandInterface, typeid(Tarvinox::ListInterfaces), "list",
         "Interfaces"},
        {R"(list {"command":"discovered"})", &discovered, typeid(Tarvinox::ListCommandDiscovered), "discovered",
         "discovered"},
        {R"(LIST {"command":"Publishers"})", &publishers, typeid(Tarvinox::ListPublishers), "list", "Publishers"},
        {R"(list {"command":"PRESETS","other":"x"})", &presets, typeid(Tarvinox::ListPresets), "list", "PRESETS"},
        {"list publishers", &publishers, typeid(Tarvinox::ListPublishers), "list", "publishers"},
    };
    for (const Case& c : cases) {
        ClearTargets();
        EXPECT_EQ(Raise(router, c.line), "") << c.line;
        // Stops the test if the target got nothing, since raises[0] is read next.
        ASSERT_EQ(c.target->raises.size(), 1u) << c.line;
        const RecordingTarget::Raise& raise = c.target->raises[0];
        EXPECT_EQ(raise.type, c.type.name()) << c.line;
        EXPECT_EQ(raise.word, c.word) << c.line;
        EXPECT_EQ(raise.command, c.command) << c.line;
        EXPECT_EQ(raise.connection, kA) << c.line;
        // The sum over all the targets shows that no second one was handed the same request.
        size_t total = 0;
        for (RecordingTarget* target : {&discovered, &publishers, &presets, &commandInterface, &replies}) {
            total += target->raises.size();
        }
        EXPECT_EQ(total, 1u) << c.line;
    }
}

TEST_F(ListCommandRouterTest, RefusedRequestsGetTheirErrorAndReachNoService) {
    struct Case {
        const char* line;
        const char* error;
    };
    // No command interface was set here, so "aliases" is known but cannot be served and gets an
    // error of its own. The last two rows show that a name has to match whole: "publisher" lacks
    // its final letter and "discovered " has a trailing blank, which is not trimmed.
    const Case cases[] = {
        {"list", "command missing."},
        {R"(list {"command":"aliases"})", "Command Interface Not Initialized."},
        {R"(list {"command":"INTERFACES"})", "Command Interface Not Initialized."},
        {R"(list {"command":"bogus"})", "Unrecognized list option."},
        {R"(list {"command":"publisher"})", "Unrecognized list option."},
        {R"(list {"command":"discovered "})", "Unrecognized list option."},
    };
    for (const Case& c : cases) {
        ClearTargets();
        // The error carries the request line as received, so the expected text is built from both.
        EXPECT_EQ(Raise(router, c.line), ErrorReply(c.error, c.line)) << c.line;
        for (RecordingTarget* target : {&discovered, &publishers, &presets, &commandInterface, &replies}) {
            EXPECT_TRUE(target->raises.empty()) << c.line;
        }
    }
}

TEST_F(ListCommandRouterTest, AListingWithoutItsServiceIsNotOffered) {
    // Everything but the transport is null. The transport is still needed to send the errors.
    ListCommandRouter bare(&transport, nullptr, nullptr, nullptr, nullptr, nullptr);
    for (const char* line : {R"(list {"command":"publishers"})", R"(list {"command":"discovered"})",
                             R"(list {"command":"presets"})"}) {
        // A listing whose service is null gets the same answer as an unknown option.
        EXPECT_EQ(Raise(bare, line), ErrorReply("Unrecognized list option.", line)) << line;
    }
    // The command interface differs: without it the option is still recognised and the answer
    // names what is lacking.
    EXPECT_EQ(Raise(bare, R"(list {"command":"aliases"})"),
              ErrorReply("Command Interface Not Initialized.", R"(list {"command":"aliases"})"));
}

TEST_F(ListCommandRouterTest, RepliesGoToTheReplyObserverOnlyWithTheRouterAsSender) {
    router.SetCommandInterfaceService(&commandInterface);
    // The same text as a request would go to the command interface, which is set; the leading "@"
    // alone sends it elsewhere.
    EXPECT_EQ(Raise(router, R"(@list {"command":"aliases"})"), "");
    ASSERT_EQ(replies.raises.size(), 1u);
    // A reply is passed on as the plain class it was read as, not turned into a ListAliases.
    EXPECT_EQ(replies.raises[0].type, typeid(ListCommand).name());
    EXPECT_EQ(replies.raises[0].sender, static_cast<Tarvinox::IReportInterface*>(&router));
    EXPECT_TRUE(commandInterface.raises.empty());

    // With no reply observer a reply is dropped quietly. Even an unknown option or a missing
    // command brings no error, so two peers cannot keep answering each other's errors.
    ListCommandRouter withoutObserver(&transport, nullptr, &discovered, &publishers, &presets, nullptr);
    EXPECT_EQ(Raise(withoutObserver, R"(@list {"command":"bogus"})"), "");
    EXPECT_EQ(Raise(withoutObserver, "@list"), "");
}

TEST_F(ListCommandRouterTest, NamesOnlyItsSignalsInterfaceExactly) {
    // The cast comes before the comparison because a base's address can differ from that of the
    // whole object.
    EXPECT_EQ(router.Implements("IListCommandRouterSignals"),
              static_cast<Tarvinox::IListCommandRouterSignals*>(&router));
    EXPECT_EQ(router.Implements("ilistcommandroutersignals"), nullptr);
    EXPECT_EQ(router.Implements(nullptr), nullptr);
}

TEST(ListCommandTest, ReadFromJsonIsWrittenBackExactlyWithoutTheWord) {
    // The uneven blanks and the extra array would be lost or changed if the text were written anew
    // from parsed values, so equality below shows that the original is kept.
    const std::string text = R"({ "command" : "aliases", "extra": [1, 2] })";
    ListCommand message;
    std::string error;
    ASSERT_TRUE(message.FromNetworkFormat(true, text, error)) << error;
    EXPECT_STREQ(message.GetParameter(ListCommand::kCommand), "aliases");
    EXPECT_EQ(message.GetJson(), text);
    EXPECT_EQ(message.ToNetworkFormat(true), text);
    EXPECT_EQ(message.ToNetworkFormat(false), text);
    // The clone belongs to the caller and carries the kept text with it.
    std::unique_ptr<Tarvinox::Message> copy(message.Clone());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->ToNetworkFormat(true), text);
}

TEST(ListCommandTest, ARequestWithoutACommandNameIsRefused) {
    // The name has to be a non-empty text under the exact key "command". The escaped null
    // character comes first in its value, so read as a C string that name is empty too. Numbers,
    // arrays, an empty object, an array at the top and the key "Command" are refused alike.
    for (const char* text : {R"({"command":""})", R"({"command":"\u0000aliases"})", R"({"command":1})", R"({"command":["aliases"]})", "{}",
                             R"(["aliases"])", R"({"Command":"aliases"})"}) {
        ListCommand message;
        std::string error;
        EXPECT_FALSE(message.FromNetworkFormat(true, text, error)) << text;
        EXPECT_EQ(error, "Missing list command name.") << text;
        // A refused text is not kept, so the message cannot write it back later.
        EXPECT_EQ(message.GetJson(), "") << text;
    }
    ListCommand message;
    std::string error;
    // Text that does not parse has a different error, of which no more is required than that it is
    // not empty.
    EXPECT_FALSE(message.FromNetworkFormat(true, R"({"command":)", error));
    EXPECT_NE(error, "");
}

TEST(ListCommandTest, NotReadFromJsonItHasTheDefaultForm) {
    ListCommand message;
    // Set by hand, the parameter leaves no original text to repeat, so the word and compact JSON
    // are written, in contrast to the message read from JSON.
    message.SetParameter(ListCommand::kCommand, "presets");
    EXPECT_EQ(message.ToNetworkFormat(true), R"(list {"command":"presets"})");
}

// Inside the runtime, behind the dispatcher.

class ListCommandRuntimeTest : public testing::Test {
protected:
    // Takes the connection as an argument so that the same line can be asked from two peers and
    // the answers compared.
    std::string Ask(void* connection, const std::string& line) {
        transport.sent.clear();
        transport.Offer(connection, line + "\n");
        return transport.SentTo(connection);
    }

    // The runtime comes last because it is given the objects above it. The keys, the interface and
    // the exec are handed over by address later in the test and have to outlive it as well.
    dispatchertest::FakeTransport transport;
    Tarvinox::JSONStorage storage{nullptr, R"({"channel 1": {".type": "obj",
        "gain": {".type": "param", ".value": "0"}}})"};
    servicestest::MemoryFileSystem files;
    servicestest::RecordingDeviceState deviceState;
    commandinterfacetest::OneKey keys;
    commandinterfacetest::RecordingInterface testIf{"TestIf", "1"};
    commandinterfacetest::RecordingExec exec;
    Tarvinox::RunTarvinox runtime{&transport, &storage, &deviceState, &files, nullptr};
};

TEST_F(ListCommandRuntimeTest, EveryListingIsAnsweredByItsService) {
    const std::string aliases = R"(list {"command":"aliases"})";
    EXPECT_EQ(Ask(kA, aliases), ErrorReply("Command Interface Not Initialized.", aliases));
    // Created in the middle of the test, so the same "aliases" line is refused before and answered
    // after.
    runtime.CreateCommandInterface({&testIf}, &keys, &exec);
    ASSERT_NE(runtime.GetCommandInterfaceService(), nullptr);
    EXPECT_EQ(Ask(kA, R"(AddAlias {"AliasName":"Mute1","DefaultArgs":"ch1","InterfaceName":"TestIf",)"
                      R"("InterfaceVersion":"1"})"),
              "@AddAlias {\"AliasName\":\"Mute1\",\"DefaultArgs\":\"ch1\",\"InterfaceName\":\"TestIf\","
              "\"InterfaceVersion\":\"1\"}\n");
    EXPECT_EQ(Ask(kA, aliases), "@list {\"DefaultArgs\":\"ch1\",\"InterfaceName\":\"TestIf\","
                                "\"InterfaceVersion\":\"1\",\"command\":\"aliases\",\"name\":\"Mute1\"}\n");
    // The alias was added on the other connection, so this one gets the bare reply with no entry.
    EXPECT_EQ(Ask(kB, aliases), "@list {\"command\":\"aliases\"}\n");
    EXPECT_EQ(Ask(kA, R"(list {"command":"interfaces"})"),
              "@list {\"InterfaceName\":\"TestIf\",\"InterfaceVersion\":\"1\",\"command\":\"interfaces\"}\n");
    // No discovery has taken place, which shows as an empty array and not as a missing member.
    EXPECT_EQ(Ask(kA, R"(list {"command":"discovered"})"), "@list {\"command\":\"discovered\",\"endpoints\":[]}\n");
    // The subscription gives the publishers listing something to show. The reply splits the path:
    // the parent stays in "path" and "gain" becomes a member of "value".
    EXPECT_EQ(Ask(kA, R"(subscribe {"path":"/channel 1/gain"})"),
              "@subscribe {\"path\":\"/channel 1\",\"value\":{\"gain\":\"0\"}}\n");
    // The subscription service's styled listing, in the format the subscription holds.
    EXPECT_EQ(Ask(kA, R"(LIST {"command":"Publishers"})"),
              "@list {\n\t\"/channel 1/gain\" : \"Default\",\n\t\"command\" : \"publishers\"\n}\n\n");
    // This connection subscribed to nothing, so just the command member is left. The styled text
    // ends in a line feed of its own, and the message's ending adds the second.
    EXPECT_EQ(Ask(kB, R"(list {"command":"publishers"})"), "@list {\n\t\"command\" : \"publishers\"\n}\n\n");
    // The presets request is accepted without any answer, not even an error.
    EXPECT_EQ(Ask(kA, R"(list {"command":"presets"})"), "");
    EXPECT_EQ(Ask(kA, "list"), ErrorReply("command missing.", "list"));
    EXPECT_EQ(Ask(kA, R"(list {"command":"bogus"})"),
              ErrorReply("Unrecognized list option.", R"(list {"command":"bogus"})"));
}

TEST(ListCommandForwardTest, AForwardedRequestKeepsItsWord) {
    dispatchertest::FakeTransport transport;
    RecordingTarget defaultObserver;
    auto* dispatcher = new Tarvinox::OstrelLibraryOwner(&defaultObserver);
    // Has no services at all, so a request it handled itself would be answered with an error.
    // Silence towards the sender therefore means the line was forwarded.
    ListCommandRouter router(&transport, nullptr, nullptr, nullptr, nullptr, nullptr);
    router.GiveMessageMapToMessageReceiver(dispatcher);
    Tarvinox::Signal<MessageSignalData> discoSignal;
    ASSERT_TRUE(dispatcher->SetMessageSignalFactory(
        Tarvinox::MessageSignalFactory("disco", &discoSignal, CreateDisco, nullptr)));
    // As the discovery service would: its replies go on to the dispatcher, which learns
    // the route.
    discoSignal.Connect(static_cast<Tarvinox::ISignalObserver<MessageSignalData>*>(dispatcher));
    ASSERT_TRUE(dispatcher->Start(&transport, "*"));
    // This reply arrives on the second connection and teaches the dispatcher that "t1" is reached
    // there.
    transport.Offer(kB, R"(@disco {"path":"t1","name":"s1"})" "\n");
    // Leaves just the forwarded lines in the record.
    transport.sent.clear();
    // The first name of the target list is the next hop. It moves to the front of the source list,
    // so "[t1&t2][s1]" goes out as "[t2][t1&s1]", with the word and the text after it unchanged.
    // The second line shows the same for a reply.
    transport.Offer(kA, "[t1&t2][s1]list {\"command\":\"aliases\"}\n[t1&t2][s1]@list {\"command\":\"x\"}\n");
    EXPECT_EQ(transport.SentTo(kB),
              "[t2][t1&s1]list {\"command\":\"aliases\"}\n[t2][t1&s1]@list {\"command\":\"x\"}\n");
    EXPECT_EQ(transport.SentTo(kA), "");
    // Stopped before the transport, the router and the signal, which are locals, go out of scope.
    dispatcher->Stop();
}

}  // namespace
