// The packet dispatcher on a fake transport: framing into lines, the dispatcher's own
// words, block collection, JSON-RPC text blocks, forwarding and the clean-up on close.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "BlockMessage.h"
#include "DelFile.h"
#include "DeviceBudget.h"
#include "EchoMessage.h"
#include "ExecCommand.h"
#include "FakeTransport.h"
#include "FixedOrderMessage.h"
#include "ForwardTable.h"
#include "ListFiles.h"
#include "LogRow.h"
#include "MultiGetValue.h"
#include "OstrelLibraryOwner.h"
#include "ResponseSignalData.h"
#include "ShortParameter.h"
#include "SubscribePoll.h"

namespace {

using dispatchertest::FakeTransport;
using Tarvinox::Message;
using Tarvinox::MessageSignalData;
using Tarvinox::MessageSignalFactory;
using Tarvinox::OstrelLibraryOwner;
using Tarvinox::Signal;

/// Word "cmd" with the one parameter "a".
class Cmd : public Tarvinox::FixedOrderMessage {
public:
    Cmd() : FixedOrderMessage(Names()) {}
    const char* CommandName() const override { return "cmd"; }
    // WithReply has to override this together with CommandName(); inheriting it would turn a new
    // "withreply" into a plain Cmd whose word is "cmd".
    Message* NewInstance() const override { return new Cmd(); }
    static const char* const* Names() {
        // The array is static so that the pointer handed to the base constructor stays valid after
        // Names() returns. The closing nullptr marks the end, since no count is passed along.
        static const char* const names[] = {"a", nullptr};
        return names;
    }
};
Message* CreateCmd() { return new Cmd(); }
Message* CreateGet() { return new Tarvinox::MultiGetValue(true); }

/// Word "withreply", registered with a reply handler of its own.
class WithReply : public Cmd {
public:
    const char* CommandName() const override { return "withreply"; }
    Message* NewInstance() const override { return new WithReply(); }
};
Message* CreateWithReply() { return new WithReply(); }

/// Word "disco" with "path" and "name": the parts of a discovery reply the dispatcher reads.
class Disco : public Tarvinox::FixedOrderMessage {
public:
    Disco() : FixedOrderMessage(Names()) {}
    const char* CommandName() const override { return "disco"; }
    Message* NewInstance() const override { return new Disco(); }
    static const char* const* Names() {
        // The order matters as well as the names, because a FixedOrderMessage also takes
        // positional parameters: the JSON-RPC test below fills Cmd's "a" from params ["z"].
        static const char* const names[] = {"path", "name", nullptr};
        return names;
    }
};
Message* CreateDisco() { return new Disco(); }

/// What an observer saw of one raised message.
struct Seen {
    // The texts are copied into strings, so a test can look at them after the raise has ended,
    // whatever has become of the message. The connection is kept as a bare handle, for comparing.
    std::string word;
    bool reply;
    void* connection;
    std::string text;
    std::string a;  ///< parameter "a", or of an echo "p0,p1"
};

Seen Record(MessageSignalData& data) {
    const Message* message = data.Command();
    Seen seen{message->CommandName(), message->GetIsReply(), data.Source(), data.Text(), ""};
    // GetParameter() returns null for a parameter the message lacks, and assigning null to a
    // std::string is undefined, hence the test before each use. An echo with p0 "a" and p1 "b" is
    // recorded as "a,b", one with p0 alone as "e" for p0 "e".
    if (const char* a = message->GetParameter("a")) seen.a = a;
    if (const char* p0 = message->GetParameter("p0")) seen.a = p0;
    if (const char* p1 = message->GetParameter("p1")) seen.a += std::string(",") + p1;
    return seen;
}

// Keeps a record per raise in the order of arrival. One Observer may listen to several signals,
// and its list then also shows the order between different words.
class Observer : public Tarvinox::ISignalObserver<MessageSignalData> {
public:
    void SignalRaised(MessageSignalData& data) override { seen.push_back(Record(data)); }
    std::vector<Seen> seen;
};

// Stands in for both raw sinks. Texts and blocks go to separate lists, while the connections of
// both kinds share one list in order of arrival.
class Sinks : public Tarvinox::IRawTextSink, public Tarvinox::IRawBinarySink {
public:
    void RawTextReceived(void* connection, const std::string& text) override {
        texts.push_back(text);
        connections.push_back(connection);
    }
    void RawBinaryReceived(void* connection, const std::vector<uint8_t>& bytes) override {
        // Built from the iterator range, not from a C string, so zero bytes inside a block survive
        // and the tests can compare it with a std::string of known length.
        binaries.emplace_back(bytes.begin(), bytes.end());
        connections.push_back(connection);
    }
    std::vector<std::string> texts;
    std::vector<std::string> binaries;
    std::vector<void*> connections;
};

// Made-up handles: this file compares them and passes them on but never dereferences them. They
// must be distinct and not null, since ForwardTable::Find() returns nullptr for "no route".
void* const kDispatcherTcp = reinterpret_cast<void*>(0x1000);
void* const kDispatcherTcp2 = reinterpret_cast<void*>(0x2000);
void* const kDispatcherUdp = reinterpret_cast<void*>(0x3000);

// Each test gets a fresh fixture: the words are registered and the observers connected first, and
// Start() comes last. TearDown() runs before the members are destroyed, so Stop() still finds the
// transport, signals and observers alive.
class DispatcherTest : public testing::Test {
protected:
    void SetUp() override {
        // Marks this handle as a datagram one for the fake; the two other handles are left out and
        // so count as stream connections.
        transport.datagramHandles.insert(kDispatcherUdp);
        dispatcher = new OstrelLibraryOwner(&runtime);
        // The last argument is the reply handler of the word; with nullptr, replies to it are
        // heard through its signal alone until SetReplyHandler() names one. A failed ASSERT leaves
        // SetUp() at once, before Start() is reached.
        ASSERT_TRUE(dispatcher->SetMessageSignalFactory(MessageSignalFactory("cmd", &cmdSignal, CreateCmd, nullptr)));
        // Both block words raise the same signal, so the handler connected below has to tell them
        // apart by their command name.
        ASSERT_TRUE(dispatcher->SetMessageSignalFactory(
            MessageSignalFactory("TextBlock", &blockSignal, CreateTextBlockMessage, nullptr)));
        ASSERT_TRUE(dispatcher->SetMessageSignalFactory(
            MessageSignalFactory("BinaryBlock", &blockSignal, CreateBinaryBlockMessage, nullptr)));
        ASSERT_TRUE(dispatcher->SetMessageSignalFactory(MessageSignalFactory("echo", &echoSignal, CreateEchoMessage, nullptr)));
        ASSERT_TRUE(dispatcher->SetMessageSignalFactory(MessageSignalFactory("disco", &discoSignal, CreateDisco, nullptr)));
        dispatcher->SetRawTextSink(&sinks);
        dispatcher->SetRawBinarySink(&sinks);
        // One observer for both "cmd" and "echo", so commands.seen gives the order in which the
        // two were dispatched.
        cmdSignal.Connect(&commands);
        echoSignal.Connect(&commands);
        // As the discovery service would: its replies go on to the dispatcher.
        discoSignal.Connect(static_cast<Tarvinox::ISignalObserver<MessageSignalData>*>(dispatcher));
        // An announcement does not start a block by itself: the handler reads the size and sets it
        // on the signal data, and the dispatcher then collects that much from the connection.
        // Which setter is called decides between text lines and raw bytes.
        blockSignal.Connect([](MessageSignalData& data) {
            // This downcast holds because blockSignal is registered for the two block words and
            // nothing else; connecting it to another word would make the cast wrong.
            const auto* block = static_cast<const lineserver::BlockMessage*>(data.Command());
            uint64_t size = 0;
            // The bound is 2^63 - 1, far above kMaxBlockSize, so it is left to the dispatcher to
            // turn down an oversized block. When no size can be read, none is set and the
            // following input stays ordinary lines.
            if (!block->ReadSize(UINT64_MAX >> 1, size)) return;
            if (std::string(block->CommandName()) == "TextBlock") {
                data.SetRawTextSize(size);
            } else {
                data.SetRawBinarySize(size);
            }
        });
        // The runtime observes three of the dispatcher's words before it starts.
        dispatcher->UnrecognizedSignal().Connect([this](MessageSignalData& data) {
            runtimeSeen.push_back(Record(data));
            // Notes how many sends had happened when the observer ran. A value of 0 shows that the
            // observer came before the answer.
            sentWhenRuntimeRan = transport.sent.size();
        });
        // These handlers add to the same list as the one for "unrecognized", so runtimeSeen keeps
        // the order across the different words.
        dispatcher->BatchSignal().Connect([this](MessageSignalData& data) { runtimeSeen.push_back(Record(data)); });
        dispatcher->ErrorReplySignal().Connect([this](MessageSignalData& data) { runtimeSeen.push_back(Record(data)); });
        dispatcher->RebootSignal().Connect([this](MessageSignalData& data) { runtimeSeen.push_back(Record(data)); });
        ASSERT_TRUE(dispatcher->Start(&transport, "*"));
    }
    // Runs after a failed ASSERT in the test body too, so the dispatcher is stopped in either
    // case.
    void TearDown() override { dispatcher->Stop(); }

    /// A block announcement line.
    static std::string Begin(const char* word, size_t size) {
        // The size goes out as a quoted string: Begin("BinaryBlock", 10) gives BinaryBlock
        // {"Marker":"Begin","Size":"10"} and a newline. Because the newline is included, a test
        // can append the block's content directly.
        return std::string(word) + " {\"Marker\":\"Begin\",\"Size\":\"" + std::to_string(size) + "\"}\n";
    }

    FakeTransport transport;
    Observer runtime;  ///< the dispatcher's default observer
    Observer commands;
    Sinks sinks;
    Signal<MessageSignalData> cmdSignal, blockSignal, echoSignal, discoSignal;
    // Raises of the dispatcher's own words, caught through their signals. This is apart from
    // "runtime", which was given to the constructor: a Batch request, for one, shows up here and
    // leaves "runtime" empty.
    std::vector<Seen> runtimeSeen;
    // Starts at 99 so that the expected 0 can only come from the handler having run.
    size_t sentWhenRuntimeRan = 99;
    OstrelLibraryOwner* dispatcher = nullptr;
};

// The answer names the word as it was written, case and leading "@" included, but without
// surrounding blanks, the "\r" or a "[a][b]" route header. A quote in the word is escaped, so the
// answer stays valid JSON.
TEST_F(DispatcherTest, UnknownWordIsAnsweredOnceAfterTheRuntimeSawIt) {
    const struct {
        const char* line;
        const char* reply;
    } cases[] = {
        {"nosuch {\"x\":1}\n", "@unrecognized {\"unrecognized\":\"nosuch\"}\n"},
        {"NoSuch\n", "@unrecognized {\"unrecognized\":\"NoSuch\"}\n"},
        {"  nosuch   {}  \r\n", "@unrecognized {\"unrecognized\":\"nosuch\"}\n"},
        {"@nosuch {}\n", "@unrecognized {\"unrecognized\":\"@nosuch\"}\n"},
        {"[a][b]nosuch {}\n", "@unrecognized {\"unrecognized\":\"nosuch\"}\n"},
        {"no\"such {}\n", "@unrecognized {\"unrecognized\":\"no\\\"such\"}\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        // Needed in each round: the handler stores transport.sent.size(), which would count the
        // answers of earlier cases and no longer be 0.
        transport.sent.clear();
        runtimeSeen.clear();
        EXPECT_EQ(transport.Offer(kDispatcherTcp, c.line), "");
        EXPECT_EQ(transport.SentTo(kDispatcherTcp), c.reply);
        ASSERT_EQ(transport.sent.size(), 1u);
        // This count also proves that sentWhenRuntimeRan is fresh, since the same handler sets
        // both; the number itself is not reset between cases.
        ASSERT_EQ(runtimeSeen.size(), 1u);
        EXPECT_EQ(runtimeSeen[0].word, "unrecognized");
        EXPECT_EQ(sentWhenRuntimeRan, 0u);
    }
    EXPECT_TRUE(commands.seen.empty());
}

// The runtime's observer is told just as for a stream connection; the answer is the one thing
// missing.
TEST_F(DispatcherTest, UnknownWordInADatagramIsNotAnswered) {
    transport.Datagram(kDispatcherUdp, "nosuch {}\n");
    EXPECT_TRUE(transport.sent.empty());
    ASSERT_EQ(runtimeSeen.size(), 1u);
    EXPECT_EQ(runtimeSeen[0].word, "unrecognized");
}

TEST_F(DispatcherTest, LineSplitAcrossPacketsIsDispatchedOnce) {
    // The cuts fall inside the word, before the colon and before the value. The pieces add up to
    // one line with two trailing blanks, which the recorded text no longer has. Nothing can be
    // dispatched before the last piece, as it alone brings the newline.
    for (const char* part : {"c", "md {\"a\"", ":", "\"1\"}  ", "\n"}) transport.Offer(kDispatcherTcp, part);
    ASSERT_EQ(commands.seen.size(), 1u);
    EXPECT_EQ(commands.seen[0].a, "1");
    EXPECT_EQ(commands.seen[0].text, "cmd {\"a\":\"1\"}");
    EXPECT_TRUE(transport.sent.empty());
}

TEST_F(DispatcherTest, SeveralLinesOfOnePacketAreDispatchedInOrder) {
    // The third command has a newline between "a": and its value. While the braces are open a
    // newline does not end the line, so the packet holds three commands although it contains four
    // newlines.
    transport.Offer(kDispatcherTcp, "cmd {\"a\":\"1\"}\ncmd {\"a\":\"2\"}\r\ncmd {\"a\":\n\"3\"}\n");
    ASSERT_EQ(commands.seen.size(), 3u);
    EXPECT_EQ(commands.seen[0].a, "1");
    EXPECT_EQ(commands.seen[1].a, "2");
    EXPECT_EQ(commands.seen[2].a, "3");
}

// Each bad line shares its packet with a good one. The good one arriving shows that the framing
// found the start of the next line again, even after unbalanced text or zero bytes.
TEST_F(DispatcherTest, BlankAndMalformedLinesAreDroppedSilently) {
    // The two lines with a zero byte are built with explicit lengths, 16 and 8, because the
    // constructor taking just a literal would stop at the zero. The last two entries go past
    // limits rather than syntax: 100 nested arrays, and a word of 300 characters.
    const std::string bad[] = {
        "\n",
        "   \t \n",
        "cmd {\"a\":\"1\"} trailing\n",
        "cmd a b\n",
        "cmd {bad}\n",
        "cmd \"x\" \"y\"\n",
        std::string("cmd {\"a\":\"x\0y\"}\n", 16),
        std::string("c\0md {}\n", 8),
        "cmd {\"a\":" + std::string(100, '[') + std::string(100, ']') + "}\n",
        std::string(300, 'w') + " {}\n",
    };
    for (const std::string& line : bad) {
        SCOPED_TRACE(line);
        commands.seen.clear();
        EXPECT_EQ(transport.Offer(kDispatcherTcp, line + "cmd {\"a\":\"ok\"}\n"), "");
        ASSERT_EQ(commands.seen.size(), 1u);
        EXPECT_EQ(commands.seen[0].a, "ok");
    }
    // This sets a malformed line apart from an unknown word: neither "@unrecognized" nor a raise
    // for the runtime follows. The 300-character word is dropped in this way too, although no such
    // word is registered.
    EXPECT_TRUE(transport.sent.empty());
    EXPECT_TRUE(runtimeSeen.empty());
}

TEST_F(DispatcherTest, NothingAnswersAReplyThatCameAsADatagram) {
    // A handler that answers whatever it is raised for, as one that says goodbye to a reply.
    cmdSignal.Connect([this](MessageSignalData& data) {
        // Sends without looking at what it is answering, so whatever stops the datagram cases must
        // sit below the handler.
        transport.SendDataToPeer(data.Source(), std::vector<uint8_t>{'@', 'o', 'k', '\n'});
    });
    const struct {
        const char* line;
        void* connection;
        // True where the send should go through. Being a datagram is not enough to stop it, nor is
        // being a reply: the first and last cases have one of the two, the middle ones both. A
        // route header before the "@" makes no difference.
        bool answered;
    } cases[] = {
        {"cmd {\"a\":\"1\"}", kDispatcherUdp, true},
        {"@cmd {\"a\":\"2\"}", kDispatcherUdp, false},
        {"[x][z]@cmd {\"a\":\"3\"}", kDispatcherUdp, false},
        {"@cmd {\"a\":\"4\"}\n", kDispatcherTcp, true},
    };
    for (const auto& c : cases) {
        transport.sent.clear();
        transport.refusedAnswers.clear();
        if (c.connection == kDispatcherUdp) {
            transport.Datagram(kDispatcherUdp, c.line);
        } else {
            transport.Offer(kDispatcherTcp, c.line);
        }
        // The handler tries one send per case, so it lands either in "sent" or in
        // "refusedAnswers"; checking both shows that a refused send was tried and not merely
        // skipped.
        EXPECT_EQ(transport.sent.size(), c.answered ? 1u : 0u) << c.line;
        EXPECT_EQ(transport.refusedAnswers.size(), c.answered ? 0u : 1u) << c.line;
    }
    EXPECT_EQ(commands.seen.size(), 4u) << "every one was dispatched";
}

// On a stream the first two packets would join into cmd {"a":"1"}; as datagrams each is incomplete
// and yields nothing. In the third, "3" is ignored after "2". The fourth shows that the end of a
// datagram ends its line without a newline.
TEST_F(DispatcherTest, EachDatagramIsFramedOnItsOwnAndOnlyItsFirstLineCounts) {
    transport.Datagram(kDispatcherUdp, "cmd {\"a\":");
    transport.Datagram(kDispatcherUdp, "\"1\"}\n");
    EXPECT_TRUE(commands.seen.empty());
    transport.Datagram(kDispatcherUdp, "cmd {\"a\":\"2\"}\ncmd {\"a\":\"3\"}\n");
    transport.Datagram(kDispatcherUdp, "cmd {\"a\":\"4\"}");
    ASSERT_EQ(commands.seen.size(), 2u);
    EXPECT_EQ(commands.seen[0].a, "2");
    EXPECT_EQ(commands.seen[1].a, "4");
    // Datagrams leave no per-connection context behind, not even after an unfinished line.
    EXPECT_EQ(dispatcher->ContextCount(), 0u);
}

TEST_F(DispatcherTest, RefusedDatagramWordsAreDropped) {
    // The word is compared after a route header is taken off, so "[x&y][z]cmd" is refused like
    // plain "cmd". The list does not touch stream connections: "cmd" with "3" still arrives over
    // one.
    transport.refusedDatagramWords = {"cmd"};
    transport.Datagram(kDispatcherUdp, "cmd {\"a\":\"1\"}");
    transport.Datagram(kDispatcherUdp, "[x&y][z]cmd {\"a\":\"2\"}");
    transport.Datagram(kDispatcherUdp, "echo {\"p0\":\"e\"}");
    transport.Offer(kDispatcherTcp, "cmd {\"a\":\"3\"}\n");
    ASSERT_EQ(commands.seen.size(), 2u);
    EXPECT_EQ(commands.seen[0].word, "echo");
    EXPECT_EQ(commands.seen[1].a, "3");
}

TEST_F(DispatcherTest, AWordIsRegisteredOnceAndTheOwnWordsStay) {
    Signal<MessageSignalData> other;
    Observer intruder;
    // If one of the refused registrations below took effect after all, its raises would land in
    // this observer.
    other.Connect(&intruder);
    // Words are matched without regard to case, so "CMD" collides with the "cmd" of SetUp(), and
    // "error" with the dispatcher's own "Error".
    EXPECT_FALSE(dispatcher->SetMessageSignalFactory(MessageSignalFactory("CMD", &other, CreateCmd, nullptr)));
    EXPECT_FALSE(dispatcher->SetMessageSignalFactory(MessageSignalFactory("error", &other, CreateCmd, nullptr)));
    // Removing the dispatcher's own words has no effect, whatever their case. The five lines sent
    // next prove it, with "foo" there to raise "unrecognized".
    for (const char* word : {"Batch", "UNRECOGNIZED", "error", "reboot"}) dispatcher->RemoveMessageSignalFactory(word);
    transport.Offer(kDispatcherTcp, "cmd {\"a\":\"1\"}\nError {}\nreboot {\"mac\":\"m\"}\nBatch {}\nfoo\n");
    EXPECT_TRUE(intruder.seen.empty());
    ASSERT_EQ(commands.seen.size(), 1u);
    ASSERT_EQ(runtimeSeen.size(), 4u);
    EXPECT_EQ(runtimeSeen[0].word, "Error");
    EXPECT_EQ(runtimeSeen[1].word, "reboot");
    EXPECT_EQ(runtimeSeen[2].word, "Batch");
    EXPECT_EQ(runtimeSeen[3].word, "unrecognized");

    dispatcher->RemoveMessageSignalFactory("Cmd");
    // The line "foo" above was answered, and SentTo() would return that answer as well.
    transport.sent.clear();
    transport.Offer(kDispatcherTcp, "cmd {}\n");
    EXPECT_EQ(transport.SentTo(kDispatcherTcp), "@unrecognized {\"unrecognized\":\"cmd\"}\n");
}

TEST_F(DispatcherTest, BatchDispatchesNothingAndIsNotAnswered) {
    // The inner "cmd {}" would show up in commands.seen if the batch were unpacked. The batch is
    // raised for its own signal and goes no further.
    transport.Offer(kDispatcherTcp, "Batch {\"BatchID\":\"1\",\"Marker\":\"Begin\",\"Message\":\"cmd {}\"}\n");
    EXPECT_TRUE(transport.sent.empty());
    EXPECT_TRUE(commands.seen.empty());
    ASSERT_EQ(runtimeSeen.size(), 1u);
    EXPECT_EQ(runtimeSeen[0].word, "Batch");
    EXPECT_TRUE(runtime.seen.empty());
}

// A reply whose word is "unrecognized" must not be answered in turn, or two peers could answer
// each other without end. Replies to the dispatcher's own words go to the observer given to its
// constructor.
TEST_F(DispatcherTest, RepliesReachTheDefaultObserver) {
    transport.Offer(kDispatcherTcp, "@unrecognized {\"unrecognized\":\"x\"}\n@Batch {}\n");
    EXPECT_TRUE(transport.sent.empty());
    ASSERT_EQ(runtime.seen.size(), 2u);
    EXPECT_TRUE(runtime.seen[0].reply);
    EXPECT_EQ(runtime.seen[1].word, "Batch");
}

TEST_F(DispatcherTest, RepliesReachTheReplyHandlerOfTheirWord) {
    Observer batchReplies, cmdReplies, replaced;
    // The handler's word may carry the "@" of a reply and differ in case; it still finds "Batch".
    dispatcher->SetReplyHandler("@BATCH", &batchReplies);
    dispatcher->SetReplyHandler("cmd", &cmdReplies);
    dispatcher->SetReplyHandler("nosuch", &replaced);  // not registered: ignored
    Signal<MessageSignalData> registeredSignal;
    Observer registered;
    // The same kind of handler, given at registration instead of through SetReplyHandler().
    ASSERT_TRUE(dispatcher->SetMessageSignalFactory(MessageSignalFactory("withreply", &registeredSignal, CreateWithReply, &registered)));

    // Of these four lines, the two with "cmd" both reach the word's observers, but only "@cmd"
    // with "2" reaches cmdReplies.
    transport.Offer(kDispatcherTcp, "@Batch {\"BatchID\":\"1\"}\n@cmd {\"a\":\"2\"}\ncmd {\"a\":\"3\"}\n@withreply {}\n");
    ASSERT_EQ(batchReplies.seen.size(), 1u);
    EXPECT_EQ(batchReplies.seen[0].word, "Batch");
    // The default observer still sees the dispatcher's own words.
    ASSERT_EQ(runtime.seen.size(), 1u);
    // Only replies reach a reply handler, after the word's own observers.
    ASSERT_EQ(cmdReplies.seen.size(), 1u);
    EXPECT_EQ(cmdReplies.seen[0].a, "2");
    ASSERT_EQ(commands.seen.size(), 2u);
    ASSERT_EQ(registered.seen.size(), 1u);
    EXPECT_TRUE(replaced.seen.empty());

    // A second handler for the word replaces the first and is called once.
    dispatcher->SetReplyHandler("cmd", &replaced);
    transport.Offer(kDispatcherTcp, "@cmd {\"a\":\"4\"}\n");
    EXPECT_EQ(cmdReplies.seen.size(), 1u);
    ASSERT_EQ(replaced.seen.size(), 1u);
    EXPECT_EQ(replaced.seen[0].a, "4");

    // A removed word's handler hears nothing more.
    dispatcher->RemoveMessageSignalFactory("withreply");
    transport.Offer(kDispatcherTcp, "@withreply {}\n");
    EXPECT_EQ(registered.seen.size(), 1u);
}

TEST_F(DispatcherTest, BinaryBlockSplitOverPacketsReachesTheSinkWhole) {
    const std::string first(500, 'x'), second(500, 'y');
    // The announcement and half of the block share a packet, so the switch from lines to raw bytes
    // has to happen in the middle of it.
    EXPECT_EQ(transport.Offer(kDispatcherTcp, Begin("BinaryBlock", 1000) + first), "");
    EXPECT_TRUE(dispatcher->GetBinaryMode(kDispatcherTcp));
    // Nothing is passed on in parts: the sink gets the block once, after the thousandth byte.
    EXPECT_TRUE(sinks.binaries.empty());
    EXPECT_EQ(transport.Offer(kDispatcherTcp, second), "");
    ASSERT_EQ(sinks.binaries.size(), 1u);
    EXPECT_EQ(sinks.binaries[0], first + second);
    EXPECT_FALSE(dispatcher->GetBinaryMode(kDispatcherTcp));
    transport.Offer(kDispatcherTcp, "cmd {\"a\":\"after\"}\n");
    ASSERT_EQ(commands.seen.size(), 1u);
    EXPECT_EQ(commands.seen[0].a, "after");
}

TEST_F(DispatcherTest, BinaryBlockTakesExactlyItsSizeAndTheRestIsLines) {
    // Ten bytes chosen to upset line framing: the leading newline is data and not a blank line,
    // the zero does not end anything, and "cmd {}" must not run. The length is given because of
    // the zero.
    const std::string block("\n\0cmd {}\n\xff", 10);
    transport.Offer(kDispatcherTcp, Begin("BinaryBlock", 10) + block + "cmd {\"a\":\"next\"}\n");
    ASSERT_EQ(sinks.binaries.size(), 1u);
    EXPECT_EQ(sinks.binaries[0], block);
    ASSERT_EQ(commands.seen.size(), 1u);
    EXPECT_EQ(commands.seen[0].a, "next");
    EXPECT_TRUE(transport.sent.empty());
}

// A text block is counted in whole lines joined by a single "\n". With size 3, "hello" is still
// taken complete; with size 11, 5 + 1 + 5 characters are reached after "world", the "\r" not being
// counted. Quotes and braces have no meaning inside, so the unclosed quote in the fourth case does
// not hold the line open.
TEST_F(DispatcherTest, TextBlockTakesRawLinesUntilItHoldsItsSize) {
    const struct {
        size_t size;
        std::string lines;
        std::string block;
    } cases[] = {
        {5, "hello\n", "hello"},
        {3, "hello\n", "hello"},
        {11, "hello\r\nworld\n", "hello\nworld"},
        {6, "a b\n\"c\n", "a b\n\"c"},
        {4, "cmd {\"a\":\"x\"}\n", "cmd {\"a\":\"x\"}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.block);
        sinks.texts.clear();
        commands.seen.clear();
        transport.Offer(kDispatcherTcp, Begin("TextBlock", c.size));
        // The command follows in the same packet. It would be missing if the block took a line too
        // many, and in the last case there would be two commands if the block's own line were run.
        transport.Offer(kDispatcherTcp, c.lines + "cmd {\"a\":\"after\"}\n");
        ASSERT_EQ(sinks.texts.size(), 1u);
        EXPECT_EQ(sinks.texts[0], c.block);
        ASSERT_EQ(commands.seen.size(), 1u);
        EXPECT_EQ(commands.seen[0].a, "after");
    }
    EXPECT_TRUE(transport.sent.empty());
}

TEST_F(DispatcherTest, JsonRpcInATextBlockIsDispatchedAsCommands) {
    const std::string rpc =
        R"([{"jsonrpc":"2.0","method":"echo","params":["a","b"],"id":7},)"
        R"({"jsonrpc":"2.0","method":"cmd","params":["z"],"id":"q"}])";
    std::vector<std::string> modes;
    // Looks at the dispatcher from inside a raise, where the JSON state is set. GetMode() hands
    // out the request's id through "info", and CurrentMessageArgs() carries the same id, hence
    // "json:7:7" for the echo with id 7.
    echoSignal.Connect([&](MessageSignalData& data) {
        const Tarvinox::IJSONMessageInfo* info = nullptr;
        const bool json = dispatcher->GetMode(data.Source(), info);
        Tarvinox::MessageHandlerArgs* args = dispatcher->CurrentMessageArgs();
        modes.push_back(std::string(json ? "json:" : "line:") + (info ? info->GetJSONID() : "-") + ":" +
                        (args && args->isJSON ? args->jsonID : "-"));
    });
    transport.Offer(kDispatcherTcp, Begin("TextBlock", rpc.size()) + rpc + "\n");
    ASSERT_EQ(sinks.texts.size(), 1u);
    EXPECT_EQ(sinks.texts[0], rpc);
    ASSERT_EQ(commands.seen.size(), 2u);
    EXPECT_EQ(commands.seen[0].word, "echo");
    // The positional params became p0 and p1, which Record() joins; for "cmd" below, "z" went to
    // the first name in its fixed order, "a".
    EXPECT_EQ(commands.seen[0].a, "a,b");
    EXPECT_EQ(commands.seen[1].word, "cmd");
    EXPECT_EQ(commands.seen[1].a, "z");
    EXPECT_EQ(modes, std::vector<std::string>{"json:7:7"});

    // Gives "info" a value that is not null beforehand, so the check below shows GetMode()
    // clearing it when no JSON message is being handled, rather than leaving it alone.
    Tarvinox::TextBlockReceiver unrelated(kDispatcherTcp, 1);
    const Tarvinox::IJSONMessageInfo* info = &unrelated;
    EXPECT_FALSE(dispatcher->GetMode(kDispatcherTcp, info));
    EXPECT_EQ(info, nullptr);
    EXPECT_EQ(dispatcher->CurrentMessageArgs(), nullptr);
    EXPECT_TRUE(transport.sent.empty());
}

TEST_F(DispatcherTest, TheRequestsOfAJsonRpcTextRunWithinItsWorkOrAreRefusedUnrun) {
    // A batch of requests taking 5 ms each, far more than its work allows; and a batch
    // sent when its connection has no room left for a reply.
    std::string rpc = "[";
    // At 5 ms each, a thousand requests would take about 5 seconds. Each one's number serves as
    // both its id and its parameter "a", so the records show which ones ran.
    const int requests = 1000;
    for (int i = 0; i < requests; ++i) {
        rpc += std::string(i == 0 ? "" : ",") + R"({"jsonrpc":"2.0","method":"cmd","params":[")" + std::to_string(i) +
               R"("],"id":)" + std::to_string(i) + "}";
    }
    rpc += "]";
    cmdSignal.Connect([](MessageSignalData&) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(5);
        while (std::chrono::steady_clock::now() < until) {
        }
    });
    // Counts how often a reason occurs in all that was sent to the connection, moving on one
    // character after each hit. Earlier output has to be cleared before a new count.
    const auto refusals = [this](const char* reason) {
        const std::string sent = transport.SentTo(kDispatcherTcp);
        std::size_t count = 0;
        for (std::size_t at = sent.find(reason); at != std::string::npos; at = sent.find(reason, at + 1)) ++count;
        return count;
    };
    const auto began = std::chrono::steady_clock::now();
    transport.Offer(kDispatcherTcp, Begin("TextBlock", rpc.size()) + rpc + "\n");
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    const std::size_t ran = commands.seen.size();
    EXPECT_GE(ran, 1u);
    // A loose upper bound: 500 runs would already mean 2.5 seconds of work. How many really run
    // depends on the machine, so the checks below use "ran" instead of a fixed number.
    EXPECT_LE(ran, static_cast<std::size_t>(requests / 2));
    // Every request is either run or answered, in order.
    EXPECT_EQ(refusals(OstrelLibraryOwner::kBatchTooLong), requests - ran);
    ASSERT_FALSE(commands.seen.empty());
    // The parameters count from 0, so with 12 requests run the last one must carry "11". A gap or
    // a late run after the first refusal would give a larger number.
    EXPECT_EQ(commands.seen.back().a, std::to_string(ran - 1));
    // Twice the allowed work plus a second leaves slack for a busy machine, while still failing if
    // the whole batch were worked through.
    EXPECT_LT(took, 2 * std::chrono::duration<double>(OstrelLibraryOwner::kBatchWork).count() + 1);

    // With no room for a reply, no request runs: each is refused for its reply, until the
    // text's work is spent (on a loaded machine, refusing a thousand may take that long),
    // and for its text's work from then on, in order.
    commands.seen.clear();
    transport.sent.clear();
    // Too little room for a reply, so the refusal has to come before the handler is raised;
    // commands.seen stays empty.
    transport.replyRoom = 10;
    const auto refusing = std::chrono::steady_clock::now();
    transport.Offer(kDispatcherTcp, Begin("TextBlock", rpc.size()) + rpc + "\n");
    const auto refused = std::chrono::steady_clock::now() - refusing;
    EXPECT_TRUE(commands.seen.empty());
    const std::size_t tooLarge = refusals(Tarvinox::IOstrelLibrary::kReplyTooLarge);
    EXPECT_EQ(tooLarge + refusals(OstrelLibraryOwner::kBatchTooLong), static_cast<std::size_t>(requests));
    EXPECT_GT(tooLarge, 0u);
    const std::string sent = transport.SentTo(kDispatcherTcp);
    // The last "too large" must stand before the first "too long". If there is no "too long" at
    // all, find() gives npos, the largest value, and the comparison still holds.
    EXPECT_LT(sent.rfind(Tarvinox::IOstrelLibrary::kReplyTooLarge), sent.find(OstrelLibraryOwner::kBatchTooLong));
    // A count of exactly 1000 can be demanded only when the refusals finished within the allowed
    // work; otherwise some rightly carry the other reason.
    if (refused < OstrelLibraryOwner::kBatchWork) { EXPECT_EQ(tooLarge, static_cast<std::size_t>(requests)); }
}

TEST_F(DispatcherTest, ATextBlockThatIsNotJsonRpcIsOnlyHandedToTheSink) {
    // Valid JSON with a method, but without the "jsonrpc" member; that is enough for it to count
    // as plain text.
    const std::string notRpc = R"({"method":"cmd","params":["z"]})";
    transport.Offer(kDispatcherTcp, Begin("TextBlock", notRpc.size()) + notRpc + "\n");
    EXPECT_TRUE(commands.seen.empty());
    EXPECT_TRUE(transport.sent.empty());

    // Text that names "jsonrpc" but does not parse is answered with -32700, JSON-RPC's parse
    // error. Its open brace does not swallow the next line, because the block ends by its size of
    // 11 characters.
    const std::string broken = "{\"jsonrpc\":";
    transport.Offer(kDispatcherTcp, Begin("TextBlock", broken.size()) + broken + "\ncmd {\"a\":\"1\"}\n");
    ASSERT_EQ(sinks.texts.size(), 2u);
    EXPECT_NE(transport.SentTo(kDispatcherTcp).find("-32700"), std::string::npos);
    ASSERT_EQ(commands.seen.size(), 1u);
}

// If the converted request did open a block of 5 characters, the "cmd" line after it would be
// taken as its text: commands.seen would be empty and the sink would have a second text.
TEST_F(DispatcherTest, AConvertedRequestCannotAnnounceABlock) {
    const std::string rpc = R"({"jsonrpc":"2.0","method":"TextBlock","params":["Begin","5"],"id":1})";
    transport.Offer(kDispatcherTcp, Begin("TextBlock", rpc.size()) + rpc + "\ncmd {\"a\":\"1\"}\n");
    ASSERT_EQ(commands.seen.size(), 1u);
    EXPECT_EQ(sinks.texts.size(), 1u);
}

TEST_F(DispatcherTest, TooLargeAnnouncementsAndDatagramAnnouncementsAreIgnored) {
    // One byte over the limit is enough for the announcement to be ignored. The connection stays
    // in line mode, so what follows is read as commands, not skipped as a block.
    transport.Offer(kDispatcherTcp, Begin("BinaryBlock", OstrelLibraryOwner::kMaxBlockSize + 1) + "cmd {\"a\":\"1\"}\n");
    EXPECT_FALSE(dispatcher->GetBinaryMode(kDispatcherTcp));
    transport.Offer(kDispatcherTcp, Begin("TextBlock", OstrelLibraryOwner::kMaxBlockSize + 1) + "cmd {\"a\":\"2\"}\n");
    // A datagram connection keeps no state between packets, so there is nowhere to collect a
    // block; the next datagram is an ordinary command.
    transport.Datagram(kDispatcherUdp, Begin("BinaryBlock", 4));
    EXPECT_FALSE(dispatcher->GetBinaryMode(kDispatcherUdp));
    transport.Datagram(kDispatcherUdp, "cmd {\"a\":\"3\"}");
    ASSERT_EQ(commands.seen.size(), 3u);
    EXPECT_EQ(commands.seen[2].a, "3");
    EXPECT_TRUE(sinks.texts.empty());
    EXPECT_TRUE(sinks.binaries.empty());
}

TEST_F(DispatcherTest, ABlockPastTheDeviceBudgetIsReadToItsEndDroppedAndAnswered) {
    // The budget is one object for the whole process. Its limit is therefore saved here and put
    // back in each round, and use is measured against "idle" instead of zero.
    Tarvinox::DeviceBudget& budget = Tarvinox::DeviceBudget::Device();
    const size_t limit = budget.Limit();
    const size_t idle = budget.Used();
    for (const char* word : {"BinaryBlock", "TextBlock"}) {
        SCOPED_TRACE(word);
        budget.SetLimit(idle + 4096);
        // The announced size is far above the 4096 bytes left, yet the block is begun: the charge
        // follows what has arrived, not what was announced.
        transport.Offer(kDispatcherTcp, Begin(word, 100000));
        transport.OfferOnce(kDispatcherTcp, std::string(1000, 'x'));
        EXPECT_GE(budget.Used(), idle + 1000) << "what the block holds is charged";
        // 1000 + 10000 bytes exceed the 4096 allowed. The packet is still consumed in full, and
        // all that was charged for the block is returned at that moment.
        EXPECT_EQ(transport.OfferOnce(kDispatcherTcp, std::string(10000, 'y')), 10000);
        EXPECT_EQ(budget.Used(), idle) << "the block went at once";
        // The rest of it is read without being kept; the line after it is served.
        transport.sent.clear();
        // 1000 + 10000 + 89000 make up the announced 100000, so the dropped block ends exactly
        // here. The newline closes the text line; after a binary block it is just a blank line.
        transport.Offer(kDispatcherTcp, std::string(89000, 'z') + "\ncmd {\"a\":\"after\"}\n");
        EXPECT_EQ(budget.Used(), idle);
        EXPECT_FALSE(dispatcher->GetBinaryMode(kDispatcherTcp));
        EXPECT_EQ(transport.SentTo(kDispatcherTcp), std::string(R"(@Error {"ErrorMessage":"\"Device memory budget exhausted.\"",)") +
                                              R"("OriginalMessage":")" + word + "\"}\n");
        ASSERT_FALSE(commands.seen.empty());
        EXPECT_EQ(commands.seen.back().a, "after");
        // Within the budget it is charged while it comes, and given back once complete.
        budget.SetLimit(limit);
        transport.Offer(kDispatcherTcp, Begin(word, 2000));
        transport.OfferOnce(kDispatcherTcp, std::string(1000, 'x'));
        // At least, not exactly, 1000, which leaves room for a buffer larger than its content.
        EXPECT_GE(budget.Used(), idle + 1000);
        transport.OfferOnce(kDispatcherTcp, std::string(1000, 'x') + "\n");
        EXPECT_EQ(budget.Used(), idle);
        transport.Close(kDispatcherTcp);
    }
    // Each word came twice, once dropped and once complete; a single entry per sink shows that no
    // dropped block was delivered.
    EXPECT_TRUE(sinks.texts.size() == 1 && sinks.binaries.size() == 1);
}

TEST_F(DispatcherTest, ACloseDropsEverythingKeptForTheHandle) {
    transport.Offer(kDispatcherTcp, "@disco {\"path\":\"a\",\"name\":\"b\"}\n@disco {\"path\":\"c\",\"name\":\"d\"}\n");
    transport.Offer(kDispatcherTcp2, "@disco {\"path\":\"e\",\"name\":\"f\"}\n");
    ASSERT_EQ(dispatcher->GetForwardTable().Size(), 3u);
    transport.Offer(kDispatcherTcp, Begin("BinaryBlock", 100) + "partial");
    transport.Offer(kDispatcherTcp2, Begin("TextBlock", 100) + "partial");
    // Ends the first line of the text block, 7 of 100 characters, so a kept line is waiting when
    // the handle closes, and not just an unfinished one.
    transport.Offer(kDispatcherTcp2, "\n");
    ASSERT_TRUE(dispatcher->GetBinaryMode(kDispatcherTcp));

    transport.Close(kDispatcherTcp);
    EXPECT_FALSE(dispatcher->GetBinaryMode(kDispatcherTcp));
    // Two of the three routes belonged to the closed connection; the one learnt from the other
    // connection must survive.
    EXPECT_EQ(dispatcher->GetForwardTable().Size(), 1u);
    EXPECT_EQ(dispatcher->GetForwardTable().Find("e&f"), kDispatcherTcp2);
    transport.Close(kDispatcherTcp2);
    EXPECT_EQ(dispatcher->GetForwardTable().Size(), 0u);
    EXPECT_EQ(dispatcher->ContextCount(), 0u);

    transport.Offer(kDispatcherTcp, "cmd {\"a\":");  // a half line, then the handle closes
    transport.Close(kDispatcherTcp);
    EXPECT_EQ(dispatcher->ContextCount(), 0u);
    // The same handle value comes back as a new connection. A leftover cmd {"a": from before the
    // close would run into this line and spoil it.
    transport.Offer(kDispatcherTcp, "cmd {\"a\":\"fresh\"}\n");
    transport.Offer(kDispatcherTcp2, "cmd {\"a\":\"fresh2\"}\n");
    ASSERT_EQ(commands.seen.size(), 2u);
    EXPECT_EQ(commands.seen[0].a, "fresh");
    EXPECT_EQ(commands.seen[1].a, "fresh2");
    EXPECT_TRUE(sinks.binaries.empty());
    EXPECT_TRUE(sinks.texts.empty());
}

TEST_F(DispatcherTest, DiscoveryRepliesOverReliableConnectionsTeachRoutes) {
    // The path ends in "&" already, and the key is still "a&b", with one separator.
    transport.Offer(kDispatcherTcp, "@disco {\"path\":\"a&\",\"name\":\"b\"}\n");
    EXPECT_EQ(dispatcher->GetForwardTable().Find("a&b"), kDispatcherTcp);
    // Another connection never takes a route over; the same one may repeat it.
    transport.Offer(kDispatcherTcp2, "@disco {\"path\":\"a\",\"name\":\"b\"}\n");
    EXPECT_EQ(dispatcher->GetForwardTable().Find("a&b"), kDispatcherTcp);
    transport.Offer(kDispatcherTcp, "@disco {\"path\":\"a\",\"name\":\"b\"}\n");
    EXPECT_EQ(dispatcher->GetForwardTable().Find("a&b"), kDispatcherTcp);

    transport.Datagram(kDispatcherUdp, "@disco {\"path\":\"u\",\"name\":\"v\"}");
    // None of these three teaches a route: an empty name, a missing name, and a request instead of
    // a reply.
    transport.Offer(kDispatcherTcp, "@disco {\"path\":\"x\",\"name\":\"\"}\n@disco {\"path\":\"x\"}\ndisco {\"path\":\"y\",\"name\":\"z\"}\n");
    EXPECT_EQ(dispatcher->GetForwardTable().Size(), 1u);
    // Every reply reached the runtime's observer.
    EXPECT_EQ(runtime.seen.size(), 6u);
}

TEST_F(DispatcherTest, MultiValueLinesBeyondTheLimitAreAnsweredWithAnErrorAndDropped) {
    // "get" shares cmdSignal, so commands.seen records it beside the "cmd" that follows.
    ASSERT_TRUE(dispatcher->SetMessageSignalFactory(MessageSignalFactory("get", &cmdSignal, CreateGet, nullptr)));
    // Builds the two shapes a multi-value line may have. For one value: get [{"path":"/m/v0"}] or
    // get {"path":"/m","value":{"v0":null}}. The limit must count the values in either.
    const auto line = [](std::size_t values, bool asArray) {
        std::string text = asArray ? "get [" : "get {\"path\":\"/m\",\"value\":{";
        for (std::size_t i = 0; i < values; ++i) {
            if (i > 0) text += ',';
            text += asArray ? "{\"path\":\"/m/v" + std::to_string(i) + "\"}" : "\"v" + std::to_string(i) + "\":null";
        }
        return text + (asArray ? "]" : "}}");
    };
    const std::size_t limit = Tarvinox::MultiSetGetWorker::kMaxValues;
    for (bool asArray : {true, false}) {
        SCOPED_TRACE(asArray);
        transport.sent.clear();
        commands.seen.clear();
        const std::string refused = line(limit + 1, asArray);
        // Exactly the limit passes and one more is refused, with a further command behind it to
        // show that the connection goes on.
        transport.Offer(kDispatcherTcp, line(limit, asArray) + "\n" + refused + "\ncmd {\"a\":\"after\"}\n");
        ASSERT_EQ(commands.seen.size(), 2u);
        EXPECT_EQ(commands.seen[0].word, "get");
        EXPECT_EQ(commands.seen[1].a, "after");
        // The answer quotes the start of the line only.
        std::string quoted;
        // The line is cut first and escaped afterwards, so the limit counts characters of the
        // original and the quoted text may come out longer. Quotes are the only characters in it
        // that need escaping.
        for (char c : refused.substr(0, OstrelLibraryOwner::kQuotedLineLength)) quoted += c == '"' ? "\\\"" : std::string(1, c);
        EXPECT_EQ(transport.SentTo(kDispatcherTcp),
                  "@Error {\"ErrorMessage\":\"Too many values.\",\"OriginalMessage\":\"" + quoted + "\"}\n");
        // A datagram is not answered.
        transport.Datagram(kDispatcherUdp, refused);
        EXPECT_EQ(transport.SentTo(kDispatcherUdp), "");
        EXPECT_EQ(commands.seen.size(), 2u);
    }
}

TEST_F(DispatcherTest, RoutesLearntFromOneConnectionAreBounded) {
    // Every reply with a new key is a new route: the oldest ones make room.
    std::string replies;
    // 44 more than one connection may hold, so the routes for names 0 to 43 have to go. The checks
    // look at the first and the last name.
    const std::size_t count = Tarvinox::ForwardTable::kMaxRoutesPerConnection + 44;
    for (std::size_t i = 0; i < count; ++i) replies += "@disco {\"path\":\"p\",\"name\":\"" + std::to_string(i) + "\"}\n";
    transport.Offer(kDispatcherTcp, replies);
    EXPECT_EQ(dispatcher->GetForwardTable().Size(), Tarvinox::ForwardTable::kMaxRoutesPerConnection);
    EXPECT_EQ(dispatcher->GetForwardTable().Find("p&0"), nullptr);
    EXPECT_EQ(dispatcher->GetForwardTable().Find("p&" + std::to_string(count - 1)), kDispatcherTcp);
}

TEST_F(DispatcherTest, AnOverLongPathOrNameTeachesNoRoute) {
    // A route is kept while its connection lives: its path and name are short texts, and an
    // over-long one reads as none.
    const std::size_t most = Tarvinox::kMaxShortText;
    const struct {
        std::string path;
        std::string name;
        bool learnt;
    } cases[] = {
        {std::string(most, 'p'), std::string(most, 'n'), true},
        {std::string(most + 1, 'p'), "n", false},
        {"p", std::string(most + 1, 'n'), false},
        {std::string(1000 * 1000, 'p'), "n", false},
        {"p", std::string(1000 * 1000, 'n'), false},
    };
    for (const auto& c : cases) {
        transport.Offer(kDispatcherTcp, "@disco {\"path\":\"" + c.path + "\",\"name\":\"" + c.name + "\"}\n");
        // The key is made from the full texts, so a route learnt under a shortened path or name
        // would not be found here but would show in the size checked below.
        EXPECT_EQ(dispatcher->GetForwardTable().Find(Tarvinox::ForwardTable::MakeKey(c.path, c.name)),
                  c.learnt ? kDispatcherTcp : nullptr)
            << c.path.size() << " and " << c.name.size();
    }
    EXPECT_EQ(dispatcher->GetForwardTable().Size(), 1u);
}

TEST(ForwardTable, OldestRoutesMakeRoomPerConnectionAndInTotal) {
    void* const a = reinterpret_cast<void*>(0x10);
    void* const b = reinterpret_cast<void*>(0x20);
    // Two routes per connection, three in the whole table.
    Tarvinox::ForwardTable table(2, 3);
    EXPECT_TRUE(table.Learn("a1", a));
    EXPECT_TRUE(table.Learn("a2", a));
    EXPECT_TRUE(table.Learn("a3", a));  // a's third: a1 goes
    EXPECT_EQ(table.Find("a1"), nullptr);
    EXPECT_TRUE(table.Learn("b1", b));
    EXPECT_TRUE(table.Learn("b2", b));  // the table's fourth: the oldest of all, a2, goes
    EXPECT_EQ(table.Find("a2"), nullptr);
    EXPECT_EQ(table.Size(), 3u);
    // Known keys are no new routes, and are never taken over.
    EXPECT_TRUE(table.Learn("a3", a));
    // Being refused must also leave the entry as it was, which the next line checks.
    EXPECT_FALSE(table.Learn("a3", b));
    EXPECT_EQ(table.Find("a3"), a);
    table.EraseConnection(b);
    EXPECT_EQ(table.Size(), 1u);
    // Forgotten routes free their connection's places.
    EXPECT_TRUE(table.Learn("b3", b));
    EXPECT_TRUE(table.Learn("b4", b));
    EXPECT_EQ(table.Size(), 3u);
    // a's count has to fall to zero here. If it stayed at one, a5 would be taken as a's third
    // route and push out a4; as it is, the total limit applies and the oldest entry, b3, goes.
    table.Erase("a3");
    EXPECT_TRUE(table.Learn("a4", a));
    EXPECT_TRUE(table.Learn("a5", a));
    EXPECT_EQ(table.Find("b3"), nullptr);
    EXPECT_EQ(table.Find("b4"), b);
    EXPECT_EQ(table.Find("a4"), a);
    EXPECT_EQ(table.Find("a5"), a);
}

// The first bracket lists the targets still ahead, the second the path travelled. The target t1
// and source s1 form the key "t1&s1" learnt above; on the way out t1 moves from the front of the
// targets to the front of the sources. "[q&t2][s1]" finds no route and is dropped without an
// answer.
TEST_F(DispatcherTest, MessagesForFurtherTargetsFollowTheRouteWithTheirHeader) {
    transport.Offer(kDispatcherTcp2, "@disco {\"path\":\"t1\",\"name\":\"s1\"}\n");
    transport.Offer(kDispatcherTcp, "[t1&t2][s1]cmd {\"a\":\"1\"}\n[t1&t2][s1]@cmd {\"a\":\"2\"}\n[q&t2][s1]cmd {}\n");
    EXPECT_TRUE(commands.seen.empty());
    EXPECT_EQ(transport.SentTo(kDispatcherTcp2), "[t2][t1&s1]cmd {\"a\":\"1\"}\n[t2][t1&s1]@cmd {\"a\":\"2\"}\n");
    EXPECT_EQ(transport.SentTo(kDispatcherTcp), "");

    // The last hop raises the message with its route.
    transport.Offer(kDispatcherTcp, "[t2][t1&s1]cmd {\"a\":\"3\"}\n");
    ASSERT_EQ(commands.seen.size(), 1u);
    EXPECT_EQ(commands.seen[0].a, "3");
}

TEST_F(DispatcherTest, CommandsLackingTheirKeyParameterGoOnAlongTheRouteAsTheyStand) {
    // What a peer's command lacks (a poll's name, a row's number, a path, an exec's
    // command) its writer leaves out; it no longer stops the process.
    Signal<MessageSignalData> otherSignal;
    const struct {
        const char* word;
        Message* (*create)();
        // The whole line expected at the next hop. The poll is written as its word and a blank
        // with nothing behind, the others with an empty object, although "[]" came in for each.
        const char* passedOn;
    } cases[] = {
        {"subscribepoll", CreateSubscribePoll, "[t2][t1&s1]subscribepoll \n"},
        {"log", CreateLogRow, "[t2][t1&s1]log {}\n"},
        {"deletefile", CreateDeleteFile, "[t2][t1&s1]deletefile {}\n"},
        {"listfiles", CreateListFiles, "[t2][t1&s1]listfiles {}\n"},
        {"exec", CreateExecCommand, "[t2][t1&s1]exec {}\n"},
    };
    // One route serves all the cases; clearing transport.sent in the loop does not touch the
    // table.
    transport.Offer(kDispatcherTcp2, "@disco {\"path\":\"t1\",\"name\":\"s1\"}\n");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.word);
        ASSERT_TRUE(dispatcher->SetMessageSignalFactory(MessageSignalFactory(c.word, &otherSignal, c.create, nullptr)));
        transport.sent.clear();
        transport.Offer(kDispatcherTcp, std::string("[t1&t2][s1]") + c.word + " []\n");
        EXPECT_EQ(transport.SentTo(kDispatcherTcp2), c.passedOn);
    }
}

TEST_F(DispatcherTest, EraseInfoForgetsTheRouteOfTheSourcePaths) {
    transport.Offer(kDispatcherTcp2, "@disco {\"path\":\"p\",\"name\":\"q\"}\n");
    cmdSignal.Connect([this](MessageSignalData& data) { dispatcher->EraseInfo(data); });
    // Without a header there is no source path, so the handler's EraseInfo() finds nothing to
    // remove.
    transport.Offer(kDispatcherTcp, "cmd {}\n");
    EXPECT_EQ(dispatcher->GetForwardTable().Size(), 1u);
    // The sources "p&q" are the key of the learnt route. The single target "me" makes the message
    // local, so the handler is raised at all.
    transport.Offer(kDispatcherTcp, "[me][p&q]cmd {}\n");
    EXPECT_EQ(dispatcher->GetForwardTable().Size(), 0u);
}

TEST_F(DispatcherTest, RespondAnswersOnTheConnectionOfTheRequest) {
    cmdSignal.Connect([this](MessageSignalData& data) {
        // A local object is enough here, as the response is built and sent within this call. The
        // reply takes its "@" and its connection from the request's data, not from the answer.
        Cmd answer;
        answer.SetParameter("a", "answered");
        Tarvinox::ResponseSignalData response(data, answer);
        dispatcher->Respond(response);
    });
    transport.Offer(kDispatcherTcp2, "cmd {\"a\":\"1\"}\n");
    EXPECT_EQ(transport.SentTo(kDispatcherTcp2), "@cmd {\"a\":\"answered\"}\n");
}

TEST_F(DispatcherTest, AHandlerThatThrowsStopsNothing) {
    // Connected after the observer from SetUp(), which has recorded the command by the time this
    // throws. The second line being recorded shows that the exception did not leave the packet's
    // loop.
    cmdSignal.Connect([](MessageSignalData&) { throw std::runtime_error("handler failed"); });
    transport.Offer(kDispatcherTcp, "cmd {\"a\":\"1\"}\ncmd {\"a\":\"2\"}\n");
    EXPECT_EQ(commands.seen.size(), 2u);
    EXPECT_TRUE(transport.sent.empty());
    // The current arguments are reset on the way out of a throwing handler too; otherwise later
    // callers would see those of a message long finished.
    EXPECT_EQ(dispatcher->CurrentMessageArgs(), nullptr);
}

// The result is a void*, so it must point to exactly the interface that was named: with several
// bases these addresses can differ, and a caller casts straight back to that type. Names are
// compared with their case, and an unknown name or null gives nullptr.
TEST_F(DispatcherTest, ImplementsNamesItsTwoInterfacesExactly) {
    EXPECT_EQ(dispatcher->Implements("IOstrelLibraryOwner"),
              static_cast<void*>(static_cast<Tarvinox::IOstrelLibraryOwner*>(dispatcher)));
    EXPECT_EQ(dispatcher->Implements("IJSONModeConverter"),
              static_cast<void*>(static_cast<Tarvinox::IJSONModeConverter*>(dispatcher)));
    EXPECT_EQ(dispatcher->Implements("ijsonmodeconverter"), nullptr);
    EXPECT_EQ(dispatcher->Implements("IResponder"), nullptr);
    EXPECT_EQ(dispatcher->Implements(nullptr), nullptr);
}

TEST_F(DispatcherTest, EveryPayloadNamesTheDispatcherAsSender) {
    cmdSignal.Connect([this](MessageSignalData& data) {
        // The cast back from void* is valid only to the very interface asked for by name, so the
        // string and the type must be changed together.
        auto* owner = static_cast<Tarvinox::IOstrelLibraryOwner*>(data.GetSender()->Implements("IOstrelLibraryOwner"));
        EXPECT_EQ(owner, static_cast<Tarvinox::IOstrelLibraryOwner*>(dispatcher));
    });
    transport.Offer(kDispatcherTcp, "cmd {}\n");
    // Shows that the command was raised at all; without a raise the check inside the handler would
    // never run and the test would pass empty.
    EXPECT_EQ(commands.seen.size(), 1u);
}

}  // namespace
