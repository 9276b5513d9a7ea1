// The command interface service inside the runtime, on a fake transport: exec and its
// preset kinds, aliases defined, called and removed per connection, the alias words of
// the dispatcher, the limits, the listings and the clean-up on close.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "CommandInterfaceFakes.h"
#include "CommandInterfaceService.h"
#include "ConsoleLogCapture.h"
#include "ErrorReplyLine.h"
#include "ExecuteAlias.h"
#include "FakeTransport.h"
#include "JSONStorage.h"
#include "ListAliases.h"
#include "ListInterfaces.h"
#include "RunTarvinox.h"

namespace {

using commandinterfacetest::NameVersionKeys;
using commandinterfacetest::OneKey;
using commandinterfacetest::RecordingExec;
using commandinterfacetest::RecordingInterface;
using Tarvinox::CommandInterfaceService;

// Addresses used to tell connections apart. Nothing lies behind them.
void* const kPeerA = reinterpret_cast<void*>(0x1000);
void* const kPeerB = reinterpret_cast<void*>(0x2000);

// The members stand in the order the service writes them, so the tests can expect "@" plus this
// same text as the reply.
const char* const kAddMute1 =
    R"(AddAlias {"AliasName":"Mute1","DefaultArgs":"ch1","InterfaceName":"TestIf","InterfaceVersion":"1"})";

using servicetest::ErrorReply;

/// "AddAlias" of `alias` for TestIf without default arguments.
std::string AddLine(const std::string& alias) {
    // Calls of an alias defined this way get an empty first parameter, because the default
    // arguments are passed on even when there are none.
    return R"(AddAlias {"AliasName":")" + alias + R"(","InterfaceName":"TestIf","InterfaceVersion":"1"})";
}

class CommandInterfaceServiceTest : public testing::Test {
protected:
    void SetUp() override {
        // The interface, the key provider and the executor are handed over as pointers to fixture
        // members, so the tests can change their behaviour and inspect their records while the
        // service uses them.
        runtime.CreateCommandInterface({&testIf}, &keys, &exec);
        // The cast gives access to the functions of the concrete class, such as AliasWords(). The
        // service belongs to the runtime.
        service = static_cast<CommandInterfaceService*>(runtime.GetCommandInterfaceService());
        ASSERT_NE(service, nullptr);
    }

    /// Sends one line on a connection; what that connection got back.
    std::string Ask(void* connection, const std::string& line) {
        // Empties the record for all connections, so the result holds nothing but the answer to
        // this line. The added line break is what ends the message.
        transport.sent.clear();
        transport.Offer(connection, line + "\n");
        return transport.SentTo(connection);
    }

    /// Raises a message on the service as the list router does.
    std::string Route(void* connection, Tarvinox::Message* message, const std::string& line) {
        transport.sent.clear();
        // The message goes straight to SignalRaised, past the dispatcher. `line` is the received
        // text that goes with it, and it can differ from what the message itself says.
        Tarvinox::MessageSignalData data(connection, true, line, message, nullptr);
        service->SignalRaised(data);
        // Route frees the message, so callers pass a new one each time and must not use it
        // afterwards.
        delete data.GetCommand();
        return transport.SentTo(connection);
    }

    dispatchertest::FakeTransport transport;
    Tarvinox::JSONStorage storage{nullptr, "{}"};
    OneKey keys;
    RecordingInterface testIf{"TestIf", "1"};
    RecordingExec exec;
    // Declared after the transport, storage, keys, interface and executor, so it is destroyed
    // before them, while everything it points to still exists.
    Tarvinox::RunTarvinox runtime{&transport, &storage, nullptr, nullptr, nullptr};
    CommandInterfaceService* service = nullptr;
};

// Each line must reach the executor exactly once, through the overload that fits its arguments,
// and the reply must go out as "@exec" even for a preset.
TEST_F(CommandInterfaceServiceTest, ExecReachesTheExecutorAndAnswersUnderExec) {
    struct Case {
        const char* line;
        bool result;
        const char* answer;
        const char* reply;
        bool named;
        const char* path;
    };
    // A successful result with an empty answer leaves "arguments" out of the reply, while a failed
    // one writes "arguments":"". An answer with text is written in both cases. The request's own
    // arguments are not repeated, but its command and path are.
    const Case cases[] = {
        {R"(exec {"command":"reboot","path":"/a"})", true, "command completed",
         R"(@exec {"arguments":"command completed","command":"reboot","path":"/a"})", false, "/a"},
        {R"(exec {"arguments":{"gain":"3"},"command":"mix"})", true, "", R"(@exec {"command":"mix"})", true, "(null)"},
        {R"(exec {"arguments":["a","b"],"command":"mix"})", true, "", R"(@exec {"command":"mix"})", false, "(null)"},
        {R"(exec {"command":"mix"})", false, "", R"(@exec {"arguments":"","command":"mix"})", false, "(null)"},
        {R"(exec {"command":"mix"})", false, "bad", R"(@exec {"arguments":"bad","command":"mix"})", false, "(null)"},
        {R"(exec {"arguments":["a","b"],"command":"Store","path":"/p"})", true, "ok",
         R"(@exec {"arguments":"ok","command":"Store","path":"/p"})", false, "/p"},
    };
    for (const Case& c : cases) {
        // The executor keeps adding to its record, so it is emptied to let the count of one apply
        // to this case alone.
        exec.requests.clear();
        exec.result = c.result;
        exec.answer = c.answer;
        EXPECT_EQ(Ask(kPeerA, c.line), std::string(c.reply) + "\n") << c.line;
        ASSERT_EQ(exec.requests.size(), 1u) << c.line;
        EXPECT_EQ(exec.requests[0].named, c.named) << c.line;
        EXPECT_EQ(exec.requests[0].path, c.path) << c.line;
    }
    // The record still holds the request of the last case, so the Store line has to stay at the
    // end of the table.
    EXPECT_EQ(exec.requests[0].command, "Store");
    EXPECT_EQ(exec.requests[0].ordered, (std::vector<std::string>{"a", "b"}));
}

TEST_F(CommandInterfaceServiceTest, ExecWithoutACommandOrExecutorAnswersAnError) {
    // Exec reports its errors inside an "@exec" reply, not as the "@Error" line that the alias
    // messages use. The executor is not called.
    EXPECT_EQ(Ask(kPeerA, R"(exec {"path":"/a"})"), "@exec {\"error\":\"ERROR: Missing command.\"}\n");
    EXPECT_TRUE(exec.requests.empty());
    // The executor may be taken away while the service runs. Exec is still a known word then, but
    // it answers with an error.
    service->SetExecCommandInterface(nullptr);
    EXPECT_EQ(Ask(kPeerA, R"(exec {"command":"x"})"), "@exec {\"error\":\"ERROR: Interface not set.\"}\n");
}

// A preset raises the signal of its own word and is also passed to the executor, so a handler
// observes it without replacing the execution.
TEST_F(CommandInterfaceServiceTest, APresetArrivesOnItsOwnSignal) {
    std::vector<std::string> seen;
    service->AddMessageHandler(
        "store", [&](Tarvinox::MessageSignalData& data) { seen.push_back(data.Command()->CommandName()); });
    // Must stay silent: if the store reached this signal too, "wrong" would appear in `seen`.
    service->AddMessageHandler("getpresetinfo", [&](Tarvinox::MessageSignalData&) { seen.push_back("wrong"); });
    EXPECT_EQ(Ask(kPeerA, R"(exec {"command":"store","path":"/p/1"})"),
              "@exec {\"command\":\"store\",\"path\":\"/p/1\"}\n");
    // The word can also be sent directly. It takes the same path, and its reply still goes out as
    // exec.
    EXPECT_EQ(Ask(kPeerA, R"(store {"command":"store"})"), "@exec {\"command\":\"store\"}\n");
    EXPECT_EQ(seen, (std::vector<std::string>{"store", "store"}));
    EXPECT_EQ(exec.requests.size(), 2u);
}

TEST_F(CommandInterfaceServiceTest, MissingAliasParametersAreNamedInOrder) {
    // The checks run in a fixed order: interface name, version, alias name. "AddAlias {}" lacks
    // all three and is told just of the first. An empty AliasName counts as missing.
    const struct {
        const char* line;
        const char* missing;
    } cases[] = {
        {"AddAlias {}", "InterfaceName required."},
        {R"(AddAlias {"AliasName":"m"})", "InterfaceName required."},
        {R"(AddAlias {"AliasName":"m","InterfaceName":"TestIf"})", "InterfaceVersion required."},
        {R"(AddAlias {"InterfaceName":"TestIf","InterfaceVersion":"1"})", "AliasName required."},
        {R"(AddAlias {"AliasName":"","InterfaceName":"TestIf","InterfaceVersion":"1"})", "AliasName required."},
        {"RemoveAlias {}", "AliasName required."},
    };
    for (const auto& c : cases) EXPECT_EQ(Ask(kPeerA, c.line), ErrorReply(c.missing, c.line)) << c.line;
    // None of the refused lines may leave a word behind in the dispatcher.
    EXPECT_TRUE(service->AliasWords().empty());
}

TEST_F(CommandInterfaceServiceTest, AnAliasIsCalledOnItsConnectionInAnyCase) {
    EXPECT_EQ(Ask(kPeerA, kAddMute1), std::string("@") + kAddMute1 + "\n");
    // The default argument comes first and moves the caller's values back by one: with "ch1" as
    // default, the sent p0 of "5" arrives as p1. The reply shows the parameters as the interface
    // got them, under the word as the caller spelled it.
    EXPECT_EQ(Ask(kPeerA, R"(Mute1 {"p0":"5"})"), "@Mute1 {\"p0\":\"ch1\",\"p1\":\"5\"}\n");
    EXPECT_EQ(Ask(kPeerA, R"(mute1 {"p0":"5"})"), "@mute1 {\"p0\":\"ch1\",\"p1\":\"5\"}\n");
    // Without values of its own, the call passes on the default argument alone.
    EXPECT_EQ(Ask(kPeerA, "MUTE1 {}"), "@MUTE1 {\"p0\":\"ch1\"}\n");
    ASSERT_EQ(testIf.calls.size(), 3u);
    EXPECT_EQ(testIf.calls[0], (std::vector<std::string>{"p0=ch1", "p1=5"}));
    EXPECT_EQ(testIf.calls[2], (std::vector<std::string>{"p0=ch1"}));

    // B gets "Alias not found." because A's definition made the word known to the dispatcher,
    // while the alias itself belongs to A.
    EXPECT_EQ(Ask(kPeerB, R"(Mute1 {"p0":"5"})"), ErrorReply("Alias not found.", R"(Mute1 {"p0":"5"})"));
    EXPECT_EQ(Ask(kPeerA, "Call {}"), ErrorReply("Alias not found.", "Call {}"));
    // "Call" itself names an alias.
    EXPECT_EQ(Ask(kPeerA, AddLine("Call")), "@" + AddLine("Call") + "\n");
    // This alias has no default arguments, so p0 is empty and the sent value still moves to p1.
    EXPECT_EQ(Ask(kPeerA, R"(call {"p0":"x"})"), "@call {\"p0\":\"\",\"p1\":\"x\"}\n");
    // Three calls of Mute1 and one of "call". The two refused calls did not reach the interface.
    EXPECT_EQ(testIf.calls.size(), 4u);
}

TEST_F(CommandInterfaceServiceTest, AnUnknownInterfaceIsRefused) {
    RecordingInterface other{"Other", "2"};
    // The fixture's OneKey would find an interface for any name, so this test needs a runtime of
    // its own whose keys tell names and versions apart.
    NameVersionKeys strict;
    Tarvinox::JSONStorage otherStorage{nullptr, "{}"};
    dispatchertest::FakeTransport otherTransport;
    Tarvinox::RunTarvinox strictRuntime(&otherTransport, &otherStorage, nullptr, nullptr, nullptr);
    strictRuntime.CreateCommandInterface({&testIf, &other}, &strict, &exec);
    const std::string line = R"(AddAlias {"AliasName":"Mute1","InterfaceName":"nope","InterfaceVersion":"1"})";
    otherTransport.Offer(kPeerA, line + "\n");
    otherTransport.Offer(kPeerA, R"(AddAlias {"AliasName":"Mute1","InterfaceName":"OTHER","InterfaceVersion":"2"})"
                             "\n");
    otherTransport.Offer(kPeerA, R"(AddAlias {"AliasName":"x","InterfaceName":"Other","InterfaceVersion":"1"})"
                             "\n");
    // The record was not cleared between the three lines, so it holds their answers in order.
    // "OTHER" with version "2" is found through the key "other/2" and echoed as sent; "Other" with
    // version "1" gives "other/1", which nobody has.
    const std::string sent = otherTransport.SentTo(kPeerA);
    EXPECT_EQ(sent, ErrorReply("Interface not found.", line) +
                        R"(@AddAlias {"AliasName":"Mute1","InterfaceName":"OTHER","InterfaceVersion":"2"})"
                        "\n" +
                        ErrorReply("Interface not found.",
                                   R"(AddAlias {"AliasName":"x","InterfaceName":"Other","InterfaceVersion":"1"})"));
}

TEST_F(CommandInterfaceServiceTest, AnExceptionOfTheInterfaceIsAnsweredWithItsTextOnly) {
    ASSERT_EQ(Ask(kPeerA, kAddMute1), std::string("@") + kAddMute1 + "\n");
    sturmetest::ConsoleLogCapture log(1);
    const struct {
        RecordingInterface::Throws thrown;
        const char* error;
    } cases[] = {
        {RecordingInterface::Throws::Std, "Interface Mute1 threw exception: boom"},
        {RecordingInterface::Throws::Boost, "Interface Mute1 threw exception."},
        {RecordingInterface::Throws::Other, "Interface Mute1 threw exception."},
    };
    // The alias is called once per kind of exception. A std::exception adds its what() to the
    // reply; the other two offer no such text and end the sentence after "exception".
    for (const auto& c : cases) {
        testIf.thrown = c.thrown;
        EXPECT_EQ(Ask(kPeerA, R"(Mute1 {"p0":"throw"})"), ErrorReply(c.error, R"(Mute1 {"p0":"throw"})"));
    }
    // Where the Boost exception came from goes to the log, not to the peer.
    EXPECT_NE(log.Text().find("Dynamic exception type"), std::string::npos) << log.Text();
    // Calls normally again to show that the three failures left the alias and the service working.
    testIf.thrown = RecordingInterface::Throws::Nothing;
    EXPECT_EQ(Ask(kPeerA, R"(Mute1 {"p0":"5"})"), "@Mute1 {\"p0\":\"ch1\",\"p1\":\"5\"}\n");
}

// AliasWords() counts for each lower-case word how many connections hold an alias of that name.
// The word stays with the dispatcher as long as one of them does.
TEST_F(CommandInterfaceServiceTest, AnAliasWordStaysWhileAnyConnectionHoldsIt) {
    ASSERT_EQ(Ask(kPeerA, kAddMute1), std::string("@") + kAddMute1 + "\n");
    ASSERT_EQ(Ask(kPeerB, AddLine("MUTE1")), "@" + AddLine("MUTE1") + "\n");
    ASSERT_EQ(Ask(kPeerA, kAddMute1), std::string("@") + kAddMute1 + "\n");  // a replacement counts once
    // Two holders, A and B. A's second definition must not make it three, or the word would remain
    // after both had removed their alias.
    EXPECT_EQ(service->AliasWords().at("mute1"), 2u);

    EXPECT_EQ(Ask(kPeerA, R"(RemoveAlias {"AliasName":"mute1"})"), "@RemoveAlias {\"AliasName\":\"mute1\"}\n");
    EXPECT_EQ(service->AliasWords().at("mute1"), 1u);
    EXPECT_EQ(Ask(kPeerB, "Mute1 {}"), "@Mute1 {\"p0\":\"\"}\n");
    // B still holds the alias, so the word is known and A is told that its alias is missing, not
    // that the word is unrecognized.
    EXPECT_EQ(Ask(kPeerA, "Mute1 {}"), ErrorReply("Alias not found.", "Mute1 {}"));

    // Removal goes by the alias name. The extra DefaultArgs does not have to match and is just
    // repeated in the reply.
    EXPECT_EQ(Ask(kPeerB, R"(RemoveAlias {"AliasName":"Mute1","DefaultArgs":"x"})"),
              "@RemoveAlias {\"AliasName\":\"Mute1\",\"DefaultArgs\":\"x\"}\n");
    EXPECT_EQ(service->AliasWords().count("mute1"), 0u);
    // With the last holder gone the word leaves the dispatcher, and the answer changes from "Alias
    // not found." to "@unrecognized".
    EXPECT_EQ(Ask(kPeerB, "Mute1 {}"), "@unrecognized {\"unrecognized\":\"Mute1\"}\n");
}

// Removing an alias can take a word out of the dispatcher, which must not happen to words that
// other handlers serve.
TEST_F(CommandInterfaceServiceTest, RemoveAliasNeverTakesAnotherServicesWord) {
    for (const char* word : {"unrecognized", "exec", "AddAlias", "Error", "RemoveAlias"}) {
        const std::string line = std::string(R"(RemoveAlias {"AliasName":")") + word + "\"}";
        // Removing a name that the connection never defined is answered like a success.
        EXPECT_EQ(Ask(kPeerB, line), "@" + line + "\n");
    }
    // An alias named like a served word is kept but cannot be called; removing it leaves
    // the word with its service.
    ASSERT_EQ(Ask(kPeerA, AddLine("exec")), "@" + AddLine("exec") + "\n");
    // The alias exists, but the service does not count "exec" among its words, so the removal
    // below has no word to take away.
    EXPECT_TRUE(service->AliasWords().empty());
    ASSERT_EQ(Ask(kPeerA, R"(RemoveAlias {"AliasName":"exec"})"), "@RemoveAlias {\"AliasName\":\"exec\"}\n");
    EXPECT_EQ(Ask(kPeerB, "foo {}"), "@unrecognized {\"unrecognized\":\"foo\"}\n");
    EXPECT_EQ(Ask(kPeerB, R"(exec {"command":"x"})"), "@exec {\"command\":\"x\"}\n");
    // An ordinary alias can still be added and removed after the attempts above.
    EXPECT_EQ(Ask(kPeerB, AddLine("m")), "@" + AddLine("m") + "\n");
    EXPECT_EQ(Ask(kPeerB, R"(RemoveAlias {"AliasName":"m"})"), "@RemoveAlias {\"AliasName\":\"m\"}\n");
}

// There are two limits with the same error text: 64 aliases per connection and 256 different words
// over all connections.
TEST_F(CommandInterfaceServiceTest, AliasesAreLimitedPerConnectionAndInWords) {
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ(Ask(kPeerA, AddLine("a" + std::to_string(i))), "@" + AddLine("a" + std::to_string(i)) + "\n");
    EXPECT_EQ(Ask(kPeerA, AddLine("a64")), ErrorReply("Too many aliases.", AddLine("a64")));
    // "A63" is the "a63" from the loop in another case, so the connection still has 64 aliases
    // afterwards.
    EXPECT_EQ(Ask(kPeerA, AddLine("A63")), "@" + AddLine("A63") + "\n");  // a replacement is no new alias
    // The refused definition must not have registered its word.
    EXPECT_EQ(Ask(kPeerA, "a64 {}"), "@unrecognized {\"unrecognized\":\"a64\"}\n");

    // 256 words over four connections; a fifth may share them but add no new one.
    for (uintptr_t c = 1; c < 4; ++c) {
        // Gives the addresses 0x10000 to 0x30000, which differ from both peers, so each connection
        // starts with an empty quota.
        void* connection = reinterpret_cast<void*>(0x10000 * c);
        for (int i = 0; i < 64; ++i) {
            const std::string alias = "c" + std::to_string(c) + "_" + std::to_string(i);
            ASSERT_EQ(Ask(connection, AddLine(alias)), "@" + AddLine(alias) + "\n");
        }
    }
    // A's 64 words and three times 64 more. The connection number in each alias keeps the words
    // different.
    EXPECT_EQ(service->AliasWords().size(), 256u);
    // B has no alias yet, so its own quota cannot be the reason: the limit on words refuses it.
    // "a1" below is accepted because A already brought that word in.
    EXPECT_EQ(Ask(kPeerB, AddLine("new")), ErrorReply("Too many aliases.", AddLine("new")));
    EXPECT_EQ(Ask(kPeerB, AddLine("a1")), "@" + AddLine("a1") + "\n");
}

TEST_F(CommandInterfaceServiceTest, AClosedConnectionLosesItsAliasesButTheWordStays) {
    ASSERT_EQ(Ask(kPeerA, kAddMute1), std::string("@") + kAddMute1 + "\n");
    transport.Close(kPeerA);
    // Closing lowers the count to 0 but keeps the entry, whereas removing the last alias by
    // message erases it.
    EXPECT_EQ(service->AliasWords().at("mute1"), 0u);
    // The same address comes back after the close and counts as a new connection. It must not find
    // the aliases of the earlier one.
    EXPECT_EQ(Ask(kPeerA, R"(Mute1 {"p0":"5"})"), ErrorReply("Alias not found.", R"(Mute1 {"p0":"5"})"));
    EXPECT_EQ(Ask(kPeerB, R"(Mute1 {"p0":"5"})"), ErrorReply("Alias not found.", R"(Mute1 {"p0":"5"})"));
    // Nobody holds it: the next remove, from anyone, takes the word away.
    EXPECT_EQ(Ask(kPeerB, R"(RemoveAlias {"AliasName":"Mute1"})"), "@RemoveAlias {\"AliasName\":\"Mute1\"}\n");
    EXPECT_TRUE(service->AliasWords().empty());
    EXPECT_EQ(Ask(kPeerB, "Mute1 {}"), "@unrecognized {\"unrecognized\":\"Mute1\"}\n");
    // No call may have reached the interface, although its word was served all the time.
    EXPECT_TRUE(testIf.calls.empty());
}

TEST_F(CommandInterfaceServiceTest, TheListingsAnswerOneReplyPerEntry) {
    // An empty listing still sends one reply that holds just the command, so the asker is not left
    // waiting.
    EXPECT_EQ(Route(kPeerA, CreateListAliases(), "list {\"command\":\"aliases\"}"), "@list {\"command\":\"aliases\"}\n");
    ASSERT_EQ(Ask(kPeerA, kAddMute1), std::string("@") + kAddMute1 + "\n");
    ASSERT_EQ(Ask(kPeerA, AddLine("alpha")), "@" + AddLine("alpha") + "\n");
    ASSERT_EQ(Ask(kPeerB, AddLine("zed")), "@" + AddLine("zed") + "\n");
    // One reply per alias, ordered without regard to case: "alpha" comes before "Mute1", although
    // "M" precedes "a" in byte order. B's "zed" is not shown to A.
    EXPECT_EQ(
        Route(kPeerA, CreateListAliases(), "list {\"command\":\"aliases\"}"),
        R"(@list {"DefaultArgs":"","InterfaceName":"TestIf","InterfaceVersion":"1","command":"aliases","name":"alpha"})"
        "\n"
        R"(@list {"DefaultArgs":"ch1","InterfaceName":"TestIf","InterfaceVersion":"1","command":"aliases","name":"Mute1"})"
        "\n");
    EXPECT_EQ(Route(kPeerB, CreateListInterfaces(), "list {\"command\":\"interfaces\"}"),
              R"(@list {"InterfaceName":"TestIf","InterfaceVersion":"1","command":"interfaces"})"
              "\n");
    // Removing the interface also removes the aliases that lead to it, which is why A's listing
    // below is empty again.
    service->RemoveInterface(&testIf);
    EXPECT_EQ(Route(kPeerB, CreateListInterfaces(), "list {\"command\":\"interfaces\"}"),
              "@list {\"command\":\"interfaces\"}\n");
    EXPECT_EQ(Route(kPeerA, CreateListAliases(), "list {\"command\":\"aliases\"}"), "@list {\"command\":\"aliases\"}\n");
}

// The alias is named by the received text, not by the message object, whose own word stays "Call"
// here.
TEST_F(CommandInterfaceServiceTest, ACallIsNamedAfterTheFirstWordOfItsLine) {
    ASSERT_EQ(Ask(kPeerA, kAddMute1), std::string("@") + kAddMute1 + "\n");
    // Bracketed parts in front of the word are skipped, so "[dev][peer]mUTE1" calls the alias
    // under "mUTE1".
    const struct {
        const char* text;
        const char* reply;
    } cases[] = {
        {R"([dev][peer]mUTE1 {"p0":"5"})", "@mUTE1 {\"p0\":\"ch1\",\"p1\":\"5\"}\n"},
        {R"(Mute1 {"p0":"5"})", "@Mute1 {\"p0\":\"ch1\",\"p1\":\"5\"}\n"},
        {"", nullptr},  // no text: the message's own word, "Call", which names no alias
    };
    for (const auto& c : cases) {
        // Created without an owner because Route deletes it. Each case needs a new one.
        auto* call = new Tarvinox::ExecuteAlias();
        call->AddAutoParameter("5");
        const std::string sent = Route(kPeerA, call, c.text);
        EXPECT_EQ(sent, c.reply != nullptr ? c.reply : ErrorReply("Alias not found.", c.text)) << c.text;
    }
}

TEST_F(CommandInterfaceServiceTest, TheServiceIsCreatedOnceAndOffersItsSignals) {
    sturmetest::ConsoleLogCapture log(1);
    RecordingInterface other{"Other", "1"};
    // A second creation must change nothing: the same service stays, still with testIf as its one
    // interface. The refusal shows in the log alone.
    runtime.CreateCommandInterface({&other}, &keys, nullptr);
    EXPECT_NE(log.Text().find("CreateCommandInterface() refused"), std::string::npos) << log.Text();
    EXPECT_EQ(runtime.GetCommandInterfaceService(), service);
    EXPECT_EQ(service->GetInterfaceList(), (std::vector<Tarvinox::ICommandInterface*>{&testIf}));
    // Cast to the interface first, because a base class can lie at another address than the object
    // that contains it.
    EXPECT_EQ(service->Implements("ICommandInterfaceSignals"),
              static_cast<Tarvinox::ICommandInterfaceSignals*>(service));
    // Interface names are compared exactly, unlike alias names.
    EXPECT_EQ(service->Implements("icommandinterfacesignals"), nullptr);
}

TEST(CommandInterfaceRuntime, TheServiceExistsOnlyAfterCreateCommandInterface) {
    dispatchertest::FakeTransport transport;
    Tarvinox::JSONStorage storage{nullptr, "{}"};
    OneKey keys;
    Tarvinox::RunTarvinox runtime{&transport, &storage, nullptr, nullptr, nullptr};
    // Until the service is created, the getter returns null and the dispatcher does not know
    // "exec".
    EXPECT_EQ(runtime.GetCommandInterfaceService(), nullptr);
    transport.Offer(kPeerA, "exec {\"command\":\"x\"}\n");
    EXPECT_EQ(transport.SentTo(kPeerA), "@unrecognized {\"unrecognized\":\"exec\"}\n");
    // An empty interface list and a null executor are accepted. The words are served from then on
    // and answer with errors.
    runtime.CreateCommandInterface({}, &keys, nullptr);
    transport.sent.clear();
    // Two lines in one delivery are answered one by one, in their order.
    transport.Offer(kPeerA, "exec {\"command\":\"x\"}\nAddAlias {}\n");
    EXPECT_EQ(transport.SentTo(kPeerA), "@exec {\"error\":\"ERROR: Interface not set.\"}\n" +
                                        ErrorReply("InterfaceName required.", "AddAlias {}"));
    runtime.StopTarvinox();
    // Stopping ends the service, so a pointer taken from the getter earlier must not be used after
    // this.
    EXPECT_EQ(runtime.GetCommandInterfaceService(), nullptr);
}

// The sending functions must produce the same text that the service reads when it arrives, so both
// ends can use this class.
TEST_F(CommandInterfaceServiceTest, TheClientSideWritesTheSameWords) {
    transport.sent.clear();
    // Null default arguments are left out of the line, not written as an empty text.
    service->SendAddAlias(kPeerA, "TestIf", "1", "Mute1", nullptr);
    service->SendRemoveAlias(kPeerA, "Mute1");
    service->SendExecuteAlias(kPeerA, "Mute1", {"on", "5"});
    service->SendListAliases(kPeerA);
    service->SendListInterfaces(kPeerA);
    // A list of one argument is written as a bare string, here "arguments":"x".
    service->SendExecCommand(kPeerA, "/a", "reboot", std::vector<std::string>{"x"});
    service->SendExecCommand(kPeerA, nullptr, "mix", std::map<std::string, std::string>{{"gain", "3"}});
    // The third argument does not appear in the written line, which holds just the command and the
    // path. The same goes for ReplyStorePreset below.
    service->SendStorePreset(kPeerA, "/p", "ignored");
    service->SendRecallPreset(kPeerA, "/p");
    service->SendClearPreset(kPeerA, "/p");
    service->SendGetPresetInfo(kPeerA);
    service->ReplyStorePreset(kPeerB, "/p", "ignored");
    service->ReplyRecallPreset(kPeerB, "/p");
    // A null path leaves the member out, so the reply carries the command alone.
    service->ReplyClearPreset(kPeerB, nullptr);
    service->ReplyCancelPutfile(kPeerB, "Cancelled");
    // Commands wait for their replies one at a time: let each through.
    for (int i = 0; i < 10; ++i) service->ReplyArrived(kPeerA);
    // Eleven commands were sent to A. The first went out at once and the ten calls of ReplyArrived
    // released one more each, so a further command in this test needs a further call. The replies
    // to B do not wait and need none.
    EXPECT_EQ(transport.SentTo(kPeerA), R"(AddAlias {"AliasName":"Mute1","InterfaceName":"TestIf","InterfaceVersion":"1"})"
                                    "\n"
                                    R"(RemoveAlias {"AliasName":"Mute1"})"
                                    "\n"
                                    R"(Mute1 {"p0":"on","p1":"5"})"
                                    "\n"
                                    R"(list {"command":"aliases"})"
                                    "\n"
                                    R"(list {"command":"interfaces"})"
                                    "\n"
                                    R"(exec {"arguments":"x","command":"reboot","path":"/a"})"
                                    "\n"
                                    R"(exec {"arguments":{"gain":"3"},"command":"mix"})"
                                    "\n"
                                    R"(exec {"command":"store","path":"/p"})"
                                    "\n"
                                    R"(exec {"command":"recall","path":"/p"})"
                                    "\n"
                                    R"(exec {"command":"clear","path":"/p"})"
                                    "\n"
                                    "getpresetinfo {}\n");
    EXPECT_EQ(transport.SentTo(kPeerB), R"(@exec {"command":"store","path":"/p"})"
                                    "\n"
                                    R"(@exec {"command":"recall","path":"/p"})"
                                    "\n"
                                    R"(@exec {"command":"clear"})"
                                    "\n"
                                    R"(@cancelputfile {"error":"Cancelled"})"
                                    "\n");
    // The eleventh command has had no reply, so A is closed with one still open.
    service->ConnectionClosed(kPeerA);
}

}  // namespace
