// The subscription service behind the dispatcher on a fake transport: subscriptions and
// their publications, polls, the list of publishers, the words it sends, log rows and the
// parameter synchronisation over the block services; and the service inside the runtime.
#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "BlockDataReceiveService.h"
#include "BlockDataSendService.h"
#include "ConsoleLogCapture.h"
#include "ErrorReplyLine.h"
#include "FakeTransport.h"
#include "ISubscriptionServiceSignals.h"
#include "JSONSync.h"
#include "JSONStorage.h"
#include "ListPublishers.h"
#include "MemoryFileSystem.h"
#include "MessageSignalData.h"
#include "ObjectParamContainer.h"
#include "OstrelLibraryOwner.h"
#include "PublicationTurns.h"
#include "RunTarvinox.h"
#include "SubscribePollWorker.h"
#include "SubscriptionService.h"

namespace {

using dispatchertest::FakeTransport;
using servicetest::ErrorReply;
using Tarvinox::ConnectionHandle;
using Tarvinox::SubscriptionService;

// Invented handle values. The shown code compares handles and passes them on without dereferencing
// them, so distinct numbers are enough to tell three connections apart.
ConnectionHandle const kA = reinterpret_cast<ConnectionHandle>(0x1000);
ConnectionHandle const kB = reinterpret_cast<ConnectionHandle>(0x2000);
ConnectionHandle const kC = reinterpret_cast<ConnectionHandle>(0x3000);

// Spelt in mixed case, as descriptors are: the storage matches paths in any case and
// reports its changes under the lower-cased path.
const char* const kModel = R"({
    "Channel 1": {".type": "obj",
        "Gain": {".type": "param", ".value": "0"},
        "mute": {".type": "param", ".value": "false"}},
    "a": {".type": "obj", "B": {".type": "obj", "c": {".type": "param", ".value": "1"},
                                  "secret": {".type": "param", ".access": "wo", ".value": ""}}}
})";

/// The storage of the tests: the library's own, which also records the log rows it is
/// handed and the history it is asked to replay.
class RecordingStorage : public Tarvinox::JSONStorage {
public:
    // One recorded call of SendLogHistory, kept field by field so a test can check the mark and
    // the priority separately.
    struct History {
        ConnectionHandle connection;
        int64_t mark;
        uint64_t priority;
    };
    // Every instance starts from kModel, so a value written in one test cannot be seen in the
    // next.
    RecordingStorage() : JSONStorage(nullptr, kModel) {}
    // Flattens a row into one string joined by bars, so a test compares whole rows at once. Seqno
    // 42, event 7, time 0 and the parameter "a" become "42|7|0|a"; a row without parameters ends
    // after the time, as in "0|0|0".
    void StoreLogRow(uint64_t seqno, uint64_t eventid, long time, const std::vector<std::string>& params) override {
        std::string row = std::to_string(seqno) + "|" + std::to_string(eventid) + "|" + std::to_string(time);
        for (const std::string& param : params) row += "|" + param;
        rows.push_back(row);
    }
    // Notes the request instead of replaying anything, so no history lines mix with the answers a
    // test reads from the transport.
    void SendLogHistory(ConnectionHandle connection, int64_t mark, uint64_t priority) override {
        histories.push_back(History{connection, mark, priority});
    }
    std::vector<std::string> rows;
    std::vector<History> histories;
};

// Wires the service, both block services and a dispatcher to one fake transport. Lines offered to
// the transport pass through the dispatcher to the service, and the answers collect in
// transport.sent. Tests also call the service directly where they stand in for the storage,
// through ValueChanged, or for a peer's acknowledgement, through ReplyArrived.
class SubscriptionServiceTest : public testing::Test {
protected:
    void SetUp() override {
        // The receive service gets no message map of its own below. It hears of blocks through the
        // send service's signal, so without this link an incoming block line would not reach it.
        receive.SetBlockTransferSignal(send.BlockTransferSignal());
        // The runtime tells the command queue of every block reply.
        send.BlockTransferSignal().Connect([this](Tarvinox::MessageSignalData& data) {
            // The command may be null, so it is tested before it is asked whether it is a reply.
            // Only replies count as acknowledgements; an incoming block request must not release
            // what the queue holds for that connection.
            if (data.Command() != nullptr && data.Command()->GetIsReply()) send.ReplyArrived(data.Source());
        });
        dispatcher = new Tarvinox::OstrelLibraryOwner(nullptr);
        // Both services register the words they understand before Start lets lines in.
        service.GiveMessageMapToMessageReceiver(dispatcher);
        send.GiveMessageMapToMessageReceiver(dispatcher);
        // A fatal failure here makes GoogleTest skip the test body, while TearDown still runs. The
        // dispatcher is assigned by then, so Stop has an object to act on.
        ASSERT_TRUE(dispatcher->Start(&transport, "*"));
    }
    void TearDown() override {
        // Undoes the link made in SetUp while both services still exist; the members are destroyed
        // only after TearDown.
        receive.RemoveBlockTransferSignal(send.BlockTransferSignal());
        dispatcher->Stop();
        // The command queue is process-wide: leave no connection awaiting a reply.
        for (ConnectionHandle handle : {kA, kB, kC}) service.ConnectionClosed(handle);
    }
    /// What was sent to `connection` since the last call, and forgets everything sent.
    std::string Take(ConnectionHandle connection) {
        const std::string lines = transport.SentTo(connection);
        // This drops the lines of the other connections too. A test that looks at two connections
        // after one event therefore reads SentTo directly instead of calling this twice.
        transport.sent.clear();
        return lines;
    }
    /// Offers `line` from `connection` and returns what was sent to it.
    std::string Ask(ConnectionHandle connection, const std::string& line) {
        // Cleared first so that leftovers of earlier steps, such as a publication, do not appear
        // in the answer.
        transport.sent.clear();
        // The line feed that ends a line is added here, so callers pass their lines without one.
        transport.Offer(connection, line + "\n");
        return Take(connection);
    }

    // Members are built in this order and destroyed in reverse. The transport, storage and files
    // come first because the services keep their addresses, and the service comes after both block
    // services for the same reason.
    FakeTransport transport;
    RecordingStorage storage;
    servicestest::MemoryFileSystem files;
    Tarvinox::BlockDataSendService send{&transport, &files};
    Tarvinox::BlockDataReceiveService receive{&transport, &files};
    SubscriptionService service{&transport, &storage, &send, &receive};
    Tarvinox::OstrelLibraryOwner* dispatcher = nullptr;
};

// Raises a command of an unrelated type on four signals. Each handler has to notice that the
// command is not its own and stay silent, rather than treat it as the type it expects.
TEST_F(SubscriptionServiceTest, EverySignalOfTheInterfaceIsThereAndOtherWordsAreIgnored) {
    auto* signals =
        static_cast<Tarvinox::ISubscriptionServiceSignals*>(service.Implements("ISubscriptionServiceSignals"));
    ASSERT_NE(signals, nullptr);
    Tarvinox::JSONSync other;
    Tarvinox::MessageSignalData data(kA, true, "sync {}", &other, nullptr);
    transport.sent.clear();
    // The signals share one type, so a braced list of their addresses is enough to raise the same
    // data on each in turn.
    for (Tarvinox::Signal<Tarvinox::MessageSignalData>* signal :
         {&signals->AckSignal(), &signals->SubscribeSignal(), &signals->GetMetersSignal(),
          &signals->JSONSyncSignal()}) {
        signal->Raise(data);
    }
    EXPECT_EQ(Take(kA), "");
}

// The answer splits a path into its parent and its last name: "/channel 1/gain" comes back as path
// "/channel 1" with the member "gain". An unknown path gets the same shape with an error in place
// of the value, and no subscription is made for it.
TEST_F(SubscriptionServiceTest, SubscribeAnswersCurrentValuesAndSubscribesOnlyKnownPaths) {
    EXPECT_EQ(Ask(kA, R"(subscribe {"path":"/channel 1/gain"})"),
              "@subscribe {\"path\":\"/channel 1\",\"value\":{\"gain\":\"0\"}}\n");
    EXPECT_EQ(Ask(kA, R"(subscribe {"path":"/no/such"})"),
              "@subscribe {\"path\":\"/no\",\"value\":{\"such\":{\"error\":\"Path not found.\"}}}\n");
    const std::vector<Tarvinox::Subscription> publishers = service.Model().GetPublishers(kA);
    ASSERT_EQ(publishers.size(), 1u);
    EXPECT_EQ(publishers[0].Publisher, "/channel 1/gain");
    // A change reported under the refused path shows that the refusal left no hidden subscription
    // behind.
    service.ValueChanged("/no/such", nullptr, "1", true);
    EXPECT_EQ(Take(kA), "");
}

// Names in the "value" object are joined to "path", so "/channel 1" with the member "mute"
// subscribes "/channel 1/mute" and not the whole channel. The null is just a placeholder for the
// value.
TEST_F(SubscriptionServiceTest, AMemberNamedInAnObjectSubscribesThatParameter) {
    Ask(kA, R"(subscribe {"path":"/channel 1","value":{"mute":null}})");
    const std::vector<Tarvinox::Subscription> publishers = service.Model().GetPublishers(kA);
    ASSERT_EQ(publishers.size(), 1u);
    EXPECT_EQ(publishers[0].Publisher, "/channel 1/mute");
}

// ValueChanged is called without writing to the storage, which shows where a published value comes
// from. A changed "9" was copied from the call, while a "0" was read from the storage. With a
// change in the default format, the default subscriber gets "9" and the "dB" subscriber gets the
// stored "0".
TEST_F(SubscriptionServiceTest, PublicationsReachTheSubscribersOfThePathAndItsAncestors) {
    const struct {
        const char* name;
        std::vector<std::string> subscribes;  // lines from kA
        const char* path;
        const char* format;
        const char* value;
        const char* published;  // to kA; empty: nothing
    } cases[] = {
        {"ancestor gets the full path", {R"(subscribe {"path":"/a"})"}, "/a/b/c", nullptr, "5",
         "publish {\"path\":\"/a/b\",\"value\":{\"c\":\"5\"}}\n"},
        {"a descendant's subscriber hears nothing of its parent", {R"(subscribe {"path":"/a/b/c"})"}, "/a/b", nullptr,
         "5", ""},
        {"two formats in one publish",
         {R"(subscribe {"path":"/channel 1/gain"})", R"(subscribe {"path":"/channel 1/gain","format":"dB"})"},
         "/channel 1/gain", nullptr, "9",
         "publish [{\"format\":\"dB\",\"path\":\"/channel 1/gain\",\"value\":\"0\"},"
         "{\"path\":\"/channel 1\",\"value\":{\"gain\":\"9\"}}]\n"},
        {"a format not asked for is not copied: the own one is read",
         {R"(subscribe {"path":"/channel 1/gain","format":"dB"})"}, "/channel 1/gain", nullptr, "9",
         "publish {\"format\":\"dB\",\"path\":\"/channel 1/gain\",\"value\":\"0\"}\n"},
        {"the changed format is copied with its name", {R"(subscribe {"path":"/channel 1/gain","format":"dB"})"},
         "/channel 1/gain", "dB", "-6",
         "publish {\"format\":\"dB\",\"path\":\"/channel 1/gain\",\"value\":\"-6\"}\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const std::string& line : c.subscribes) Ask(kA, line);
        // A null format stands for the default one. In the last case "dB" is the changed format,
        // so its subscriber gets the "-6" of the call itself.
        service.ValueChanged(c.path, c.format, c.value, true);
        EXPECT_EQ(Take(kA), c.published);
        Ask(kA, "unsubscribe {}");
        // Stands in for the peer's acknowledgement of the publication. Without it the connection
        // would still await a reply, and what the next case sends would stay queued.
        service.ReplyArrived(kA);
        // Drops whatever the reply released, so the next case starts with nothing recorded.
        transport.sent.clear();
    }
}

// The subscriber holds the ancestor "/a", which covers the write-only parameter as well. The
// change of "/a/b/c" afterwards is the counter-check: the subscription is alive, so the silence
// before it was due to the access of the parameter.
TEST_F(SubscriptionServiceTest, AWriteOnlyChangeIsPublishedToNone) {
    Ask(kB, R"(subscribe {"path":"/a"})");
    transport.sent.clear();
    service.ValueChanged("/a/b/secret", nullptr, "hunter2", true);
    EXPECT_EQ(transport.SentTo(kB), "");
    service.ValueChanged("/a/b/c", nullptr, "2", true);
    EXPECT_EQ(transport.SentTo(kB), "publish {\"path\":\"/a/b\",\"value\":{\"c\":\"2\"}}\n");
}

// The connection is closed at the transport and not by calling the service, so the test covers the
// whole way from the lost connection to the removed subscriptions. The second subscriber shows
// that only the closed connection was dropped.
TEST_F(SubscriptionServiceTest, NothingIsPublishedAfterTheConnectionClosed) {
    Ask(kA, R"(subscribe {"path":"/a"})");
    Ask(kB, R"(subscribe {"path":"/a"})");
    transport.Close(kA);
    EXPECT_TRUE(service.Model().GetPublishers(kA).empty());
    // SentTo is read for both connections below, since Take would erase the second one's line
    // along with the first.
    service.ValueChanged("/a/b/c", nullptr, "2", true);
    EXPECT_EQ(transport.SentTo(kA), "");
    EXPECT_EQ(transport.SentTo(kB), "publish {\"path\":\"/a/b\",\"value\":{\"c\":\"2\"}}\n");
}

// Here the service is on the receiving side of a publication. The answer is a bare acknowledgement
// that repeats neither the path nor the value, which is what the publisher needs to send its next
// one.
TEST_F(SubscriptionServiceTest, PublishIsAnsweredWithoutEntries) {
    EXPECT_EQ(Ask(kA, R"(publish {"path":"/x","value":{"y":"1"}})"), "@publish {}\n");
}

// Removing "/a" leaves the "dB" subscription in place. A poll and a log subscription are then
// added, so the empty form has all three kinds to remove, and IsEmpty covers them together.
TEST_F(SubscriptionServiceTest, UnsubscribeNamesWhatItRemovedAndEmptyRemovesEverything) {
    Ask(kA, R"(subscribe {"path":"/a"})");
    Ask(kA, R"(subscribe {"path":"/channel 1/gain","format":"dB"})");
    EXPECT_EQ(Ask(kA, R"(unsubscribe {"path":"/a"})"), "@unsubscribe {\"path\":\"/a\"}\n");
    Ask(kA, R"(subscribepoll {"name":"p1","targets":["/a/b/c"]})");
    Ask(kA, R"(sublog {"mark":"0","priority":"0"})");
    // Makes sure there is something to remove, so the later IsEmpty check cannot pass by accident.
    EXPECT_FALSE(service.Model().IsEmpty());
    EXPECT_EQ(Ask(kA, "unsubscribe {}"), "@unsubscribe {}\n");
    EXPECT_TRUE(service.Model().IsEmpty());
}

// Values come back in the order of the targets: gain and then "/a/b/c" gives ["0","1"]. The poll
// was made with format "dB" and asked with "raw", and the answer carries the format of the asking
// line.
TEST_F(SubscriptionServiceTest, PollsAnswerTheirTargetsOrWhyNot) {
    // The error text contains quotation marks of its own. They are escaped once for JSON and once
    // more for the C++ literal, hence the runs of backslashes.
    EXPECT_EQ(Ask(kA, R"(poll {"name":"p1"})"), "@poll {\"error\":\"\\\"Polled Subscription Not Found\\\"\",\"name\":\"p1\"}\n");
    EXPECT_EQ(Ask(kA, R"(subscribepoll {"name":"p1","targets":["/channel 1/gain","/a/b/c"],"format":"dB"})"),
              "@subscribepoll \n");
    EXPECT_EQ(Ask(kA, R"(poll {"name":"p1","format":"raw"})"),
              "@poll {\"format\":\"raw\",\"name\":\"p1\",\"targets\":[\"0\",\"1\"]}\n");
    // One unknown target among several refuses the whole poll, and says which.
    EXPECT_EQ(Ask(kA, R"(subscribepoll {"name":"p2","targets":["/a/b/c","/no/such"]})"),
              "@subscribepoll {\"error\":\"Path (/no/such) not found.\"}\n");
    // The refused poll was not stored in part: asking for it is answered as for a name that was
    // never used.
    EXPECT_EQ(Ask(kA, R"(poll {"name":"p2"})"), "@poll {\"error\":\"\\\"Polled Subscription Not Found\\\"\",\"name\":\"p2\"}\n");
    // A poll is the connection's own.
    EXPECT_EQ(Ask(kB, R"(poll {"name":"p1"})"), "@poll {\"error\":\"\\\"Polled Subscription Not Found\\\"\",\"name\":\"p1\"}\n");
    // Success is answered with the word and a space but no object, and the expected text includes
    // that trailing space.
    EXPECT_EQ(Ask(kA, R"(unsubscribepoll {"name":"p1"})"), "@unsubscribepoll \n");
    EXPECT_TRUE(service.Model().IsEmpty());
}

// Covers an empty array, no argument at all, and an empty first word with and without a second
// one. All of them lead to the same refusal, so a poll never gets stored under an empty name.
TEST_F(SubscriptionServiceTest, APollWithoutANameIsRefusedAndStoresNothing) {
    const char* const refusal = "@subscribepoll {\"error\":\"Name is required\"}\n";
    // The old form carries no targets; its first word is the name.
    for (const char* line :
         {"subscribepoll []", "subscribepoll", R"(subscribepoll [""])", R"(subscribepoll ["", "dB"])"}) {
        SCOPED_TRACE(line);
        EXPECT_EQ(Ask(kA, line), refusal);
        EXPECT_TRUE(service.Model().IsEmpty());
    }
    // One datagram is answered the same way.
    transport.datagramHandles.insert(kC);
    transport.sent.clear();
    // A datagram is offered whole, without the line feed that Ask adds to a line.
    transport.Datagram(kC, "subscribepoll []");
    EXPECT_EQ(Take(kC), refusal);
    EXPECT_TRUE(service.Model().IsEmpty());
}

// The poll keeps its target names when the model is replaced. The missing first target is answered
// with an empty string and not left out, so that the "4" stays in second place and the reader can
// still match values to targets by position.
TEST_F(SubscriptionServiceTest, ATargetThatVanishedWithTheModelIsAnsweredEmpty) {
    Ask(kA, R"(subscribepoll {"name":"p1","targets":["/a/b/c","/channel 1/gain"]})");
    ASSERT_TRUE(storage.ReplaceModel(R"({"channel 1": {".type": "obj", "gain": {".type": "param", ".value": "4"}}})"));
    EXPECT_EQ(Ask(kA, R"(poll {"name":"p1"})"), "@poll {\"name\":\"p1\",\"targets\":[\"\",\"4\"]}\n");
}

/// How often `text` occurs in `log`.
size_t Occurrences(const std::string& log, const std::string& text) {
    size_t count = 0;
    // The search resumes one character after each find, so overlapping occurrences would count
    // too. The texts looked for here cannot overlap themselves.
    for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++count;
    return count;
}

// The bound applies to one connection and one path, whatever the spelling of the path. The test
// fills it exactly, tries to pass it in three ways, and then shows what still gets through: a
// format already held, another connection, another path, and a new format after one was given up.
TEST_F(SubscriptionServiceTest, ASubscriptionHoldsBoundedFormats) {
    const size_t most = Tarvinox::SubscriptionModel::kMaxFormats;
    // A line of new formats, beside "Default", up to the bound in any spelling of the path.
    std::string formats = "subscribe [{\"path\":\"/channel 1/gain\"}";
    // Counting starts at 1 because the entry without a format already takes one place as
    // "Default". With a bound of 4 the line would add f1, f2 and f3.
    for (size_t i = 1; i < most; ++i) formats += ",{\"path\":\"/Channel 1/Gain\",\"format\":\"f" + std::to_string(i) + "\"}";
    formats += "]";
    // rfind with position 0 can match only at the start, so a result of 0 means that the answer
    // begins with this text. The full answer is too long to spell out.
    EXPECT_EQ(Ask(kA, formats).rfind("@subscribe [", 0), 0u);
    ASSERT_EQ(service.Model().FormatCount(kA, "/channel 1/gain"), most);
    // Capturing begins after the accepted line, so the log holds only what the refusals below
    // write.
    sturmetest::ConsoleLogCapture log(2);
    // Spelt differently from the lines above, so the refusal also shows that spellings share one
    // count.
    const std::string oneMore = R"(subscribe {"path":"/CHANNEL 1/gain","format":"one more"})";
    const std::string tooLong = R"(subscribe {"path":"/a/b/c","format":")" +
                                std::string(Tarvinox::SubscriptionModel::kMaxNameLength + 1, 'f') + "\"}";
    std::string manyAtOnce = "subscribe [";
    // The loop runs up to and including the bound and so makes one format too many. The path has
    // no formats yet, which means that the line is refused for its own total alone.
    for (size_t i = 0; i <= most; ++i) manyAtOnce += (i ? "," : "") + std::string(R"({"path":"/a/b/c","format":"g)") + std::to_string(i) + "\"}";
    manyAtOnce += "]";
    EXPECT_EQ(Ask(kA, oneMore), ErrorReply("Too many formats.", oneMore));
    EXPECT_EQ(Ask(kA, tooLong), ErrorReply("Format too long.", tooLong));
    EXPECT_EQ(Ask(kA, manyAtOnce), ErrorReply("Too many formats.", manyAtOnce));
    // One row for each refused line. The third names many formats but is still logged once.
    EXPECT_EQ(Occurrences(log.Text(), "Subscription refused"), 3u) << log.Text();
    EXPECT_EQ(service.Model().FormatCount(kA, "/channel 1/gain"), most);
    EXPECT_EQ(service.Model().FormatCount(kA, "/a/b/c"), 0u) << "nothing of a refused line is kept";
    // A format held already, another connection and another path are not held back.
    EXPECT_EQ(Ask(kA, R"(subscribe {"path":"/channel 1/gain","format":"f1"})").rfind("@subscribe ", 0), 0u);
    // The very line refused for the first connection is accepted here, as the count belongs to the
    // connection.
    EXPECT_EQ(Ask(kB, oneMore).rfind("@subscribe ", 0), 0u);
    EXPECT_EQ(Ask(kA, R"(subscribe {"path":"/a/b/c","format":"one more"})").rfind("@subscribe ", 0), 0u);
    // One format fewer makes room for one more.
    Ask(kA, R"(unsubscribe {"path":"/channel 1/gain","format":"f1"})");
    EXPECT_EQ(Ask(kA, oneMore).rfind("@subscribe ", 0), 0u);
    EXPECT_TRUE(service.Model().HasFormat(kA, "/channel 1/gain", "one more"));
}

// Fills a connection with polls p0, p1 and so on up to the bound. The table then tries one new
// name, an overlong name, an overlong format and a replacement with the largest allowed target
// list.
TEST_F(SubscriptionServiceTest, AConnectionsPollsAreBounded) {
    const size_t most = Tarvinox::SubscriptionModel::kMaxPolls;
    for (size_t i = 0; i < most; ++i) {
        ASSERT_EQ(Ask(kA, R"(subscribepoll {"name":"p)" + std::to_string(i) + R"(","targets":["/a/b/c"]})"),
                  "@subscribepoll \n");
    }
    // Gives `count` quoted paths joined by commas, without the brackets, which the callers add.
    // Repeating one path is enough, since the bound counts entries and not different targets.
    const auto targets = [](size_t count) {
        std::string list;
        for (size_t i = 0; i < count; ++i) list += i ? ",\"/Channel 1/Gain\"" : "\"/Channel 1/Gain\"";
        return list;
    };
    const std::string longName(Tarvinox::SubscriptionModel::kMaxNameLength + 1, 'n');
    // The connection is full by now. The overlong name is nevertheless reported as too long and
    // not as one poll too many. The lines for "p1" reuse a name that is already held, so they do
    // not fall under the bound on polls, and the last one replaces the poll.
    const struct {
        std::string line;
        const char* error;  // null: accepted
    } cases[] = {
        {R"(subscribepoll {"name":"one more","targets":["/a/b/c"]})", "Too many polls."},
        {R"(subscribepoll {"name":")" + longName + R"(","targets":["/a/b/c"]})", "Name too long."},
        {R"(subscribepoll {"name":"p1","format":")" + longName + R"(","targets":["/a/b/c"]})", "Format too long."},
        {R"(subscribepoll {"name":"p1","targets":[)" + targets(Tarvinox::SubscribePollWorker::kMaxTargets) + "]}",
         nullptr},
    };
    sturmetest::ConsoleLogCapture log(2);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line.substr(0, 40));
        EXPECT_EQ(Ask(kA, c.line), c.error != nullptr ? "@subscribepoll {\"error\":\"" + std::string(c.error) + "\"}\n"
                                                      : std::string("@subscribepoll \n"));
    }
    // More targets than one line may name: the line is refused before it is read.
    const std::string tooMany =
        R"(subscribepoll {"name":"p1","targets":[)" + targets(Tarvinox::SubscribePollWorker::kMaxTargets + 1) + "]}";
    std::string quoted;
    // The error quotes only the start of the line. It is cut first and escaped afterwards, so the
    // quoted text can come out longer than kQuotedLineLength.
    for (char c : tooMany.substr(0, Tarvinox::OstrelLibraryOwner::kQuotedLineLength)) {
        quoted += c == '"' ? "\\\"" : std::string(1, c);
    }
    // The answer is a general @Error and not an @subscribepoll, because the line is turned away
    // before its own word is handled.
    EXPECT_EQ(Ask(kA, tooMany), "@Error {\"ErrorMessage\":\"Too many targets.\",\"OriginalMessage\":\"" + quoted + "\"}\n");
    const std::string logged = log.Text();
    // The three refused cases of the table are logged with this text. The line with too many
    // targets is logged with a different one and counted separately.
    EXPECT_EQ(Occurrences(logged, "Subscription refused"), 3u) << logged;
    EXPECT_EQ(Occurrences(logged, "Line refused (Too many targets.)"), 1u) << logged;
    // The replacement of "p1" did not add a poll, and the refused lines did not either.
    EXPECT_EQ(service.Model().PollCount(kA), most);
    // Each target is answered as "0" in quotes, three characters, plus a comma that the last one
    // lacks. Two targets would add 2 * 4 - 1 = 7 characters between the brackets. The size also
    // proves that the replacement of "p1" took effect and that the refused longer list did not.
    EXPECT_EQ(Ask(kA, R"(poll {"name":"p1"})").size(), std::string("@poll {\"name\":\"p1\",\"targets\":[]}\n").size() +
                                                          Tarvinox::SubscribePollWorker::kMaxTargets * 4 - 1);
    // Another connection has a bound of its own.
    EXPECT_EQ(Ask(kB, R"(subscribepoll {"name":"one more","targets":["/a/b/c"]})"), "@subscribepoll \n");
    // Giving up one poll makes room for the name that was refused before.
    Ask(kA, R"(unsubscribepoll {"name":"p0"})");
    EXPECT_EQ(Ask(kA, R"(subscribepoll {"name":"one more","targets":["/a/b/c"]})"), "@subscribepoll \n");
}

TEST_F(SubscriptionServiceTest, ListOfPublishersNamesTheConnectionsOwnSubscriptions) {
    // Raises the signal by hand with a ready request, so the test does not depend on how a list
    // line is parsed.
    const auto list = [this](ConnectionHandle connection) {
        Tarvinox::ListPublishers request;
        request.SetParameter("command", "publishers");
        Tarvinox::MessageSignalData data(connection, true, "list {\"command\":\"publishers\"}", &request, nullptr);
        transport.sent.clear();
        service.ListPublishersSignal().Raise(data);
        return Take(connection);
    };
    const std::string none = list(kA);
    // Every path contains a slash, so an answer without one names no subscription.
    EXPECT_EQ(none.find("/"), std::string::npos) << none;
    Ask(kA, R"(subscribe {"path":"/a"})");
    Ask(kA, R"(subscribe {"path":"/channel 1/gain","format":"dB"})");
    Ask(kA, R"(subscribe {"path":"/channel 1/gain"})");
    // A subscription of another connection, which must not show up in the first one's list.
    Ask(kB, R"(subscribe {"path":"/a/b/c"})");
    // A path with one format has it as a plain string, and a path with several has an array. The
    // command of the request is returned among the paths.
    EXPECT_EQ(list(kA),
              "@list {\n\t\"/a\" : \"Default\",\n\t\"/channel 1/gain\" : \n\t[\n\t\t\"dB\",\n\t\t\"Default\"\n\t],\n"
              "\t\"command\" : \"publishers\"\n}\n\n");
}

// The service can also be the asking side. The cases fix the exact text of each word: numbers
// travel as strings, a null format is left out, and a null path or poll name stands for all of
// them. INT64_MIN checks that the lowest mark keeps all its digits.
TEST_F(SubscriptionServiceTest, TheClientSideSendsEachWordToItsPeer) {
    const struct {
        const char* name;
        std::function<void(ConnectionHandle)> send;
        const char* line;
    } cases[] = {
        {"subscribe", [this](ConnectionHandle h) { service.SendSubscribe(h, "/x/y", "dB"); },
         "subscribe {\"format\":\"dB\",\"path\":\"/x/y\"}\n"},
        {"unsubscribe all", [this](ConnectionHandle h) { service.SendUnsubscribe(h, nullptr); }, "unsubscribe {}\n"},
        {"subscribepoll", [this](ConnectionHandle h) { service.SendSubscribePoll(h, "m", {"/x", "/y"}, nullptr); },
         "subscribepoll {\"name\":\"m\",\"targets\":[\"/x\",\"/y\"]}\n"},
        {"unsubscribepoll all", [this](ConnectionHandle h) { service.SendUnsubscribePoll(h, nullptr); },
         "unsubscribepoll \n"},
        {"poll", [this](ConnectionHandle h) { service.SendPollSubscription(h, "m"); }, "poll {\"name\":\"m\"}\n"},
        {"sync", [this](ConnectionHandle h) { service.SendJSONSync(h, "{}"); }, "sync {\"JSON\":\"{}\"}\n"},
        {"log row", [this](ConnectionHandle h) { service.SendLogRow(h, 7, 2, -1, {"a", "b"}); },
         "log {\"eventid\":\"2\",\"params\":[\"a\",\"b\"],\"seqno\":\"7\",\"time\":\"-1\"}\n"},
        {"sublog", [this](ConnectionHandle h) { service.SendSubLog(h, INT64_MIN, 3); },
         "sublog {\"mark\":\"-9223372036854775808\",\"priority\":\"3\"}\n"},
        {"unsublog", [this](ConnectionHandle h) { service.SendUnsubLog(h); }, "unsublog {}\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.send(kA);
        EXPECT_EQ(Take(kA), c.line);
        // Each command waits for its reply before the next one leaves. Without this the second
        // case would find its line still queued.
        service.ReplyArrived(kA);
    }
}

// The service remembers the polls it has made at a peer and asks for each of them. "zeta" is made
// before "alpha" so that name order differs from the order of creation.
TEST_F(SubscriptionServiceTest, GetMetersPollsEveryPollMadeAtThePeerInNameOrder) {
    // No poll has been made yet, so there is nothing to ask for and no line goes out.
    service.SendGetMeters(kA);
    EXPECT_EQ(Take(kA), "");
    service.SendSubscribePoll(kA, "zeta", {"/x"}, nullptr);
    service.SendSubscribePoll(kA, "alpha", {"/y"}, "dB");
    // One reply for each of the two commands: the first lets the queued "alpha" line out, the
    // second acknowledges it.
    service.ReplyArrived(kA);
    service.ReplyArrived(kA);
    transport.sent.clear();
    service.SendGetMeters(kA);
    // Both polls are requested by one call, but only the first goes out. The second follows once
    // the reply to the first has arrived.
    EXPECT_EQ(Take(kA), "poll {\"name\":\"alpha\"}\n");
    service.ReplyArrived(kA);
    EXPECT_EQ(Take(kA), "poll {\"name\":\"zeta\"}\n");
    service.ReplyArrived(kA);
    // Unsubscribing also forgets the poll on this side, so the next round asks only for "zeta".
    service.SendUnsubscribePoll(kA, "alpha");
    service.ReplyArrived(kA);
    transport.sent.clear();
    service.SendGetMeters(kA);
    EXPECT_EQ(Take(kA), "poll {\"name\":\"zeta\"}\n");
}

TEST_F(SubscriptionServiceTest, TheSignalsPartIsFoundByItsExactName) {
    // The interface is one part of the service object and may lie at another address than the
    // object itself. The cast gives the address of that part, which is the one a caller can use.
    EXPECT_EQ(service.Implements("ISubscriptionServiceSignals"),
              static_cast<Tarvinox::ISubscriptionServiceSignals*>(&service));
    // The name is compared with its case, unlike the paths of the storage.
    EXPECT_EQ(service.Implements("isubscriptionservicesignals"), nullptr);
    // The service hands out the signal of the send service and not one of its own, so a listener
    // on either hears the same blocks.
    EXPECT_EQ(&service.BlockTransferSignal(), &send.BlockTransferSignal());
}

// Log rows.

TEST_F(SubscriptionServiceTest, LogIsStoredAndAnsweredWithItsSeqno) {
    // Only the seqno goes back, which lets the sender tell which row was taken.
    EXPECT_EQ(Ask(kA, R"(log {"seqno":"42","eventid":"7","time":"0","params":["a"]})"), "@log {\"seqno\":\"42\"}\n");
    // Fields that are missing count as 0 and the parameters as an empty list. The row is stored
    // all the same, as "0|0|0".
    EXPECT_EQ(Ask(kA, "log"), "@log {\"seqno\":\"0\"}\n");
    EXPECT_EQ(storage.rows, (std::vector<std::string>{"42|7|0|a", "0|0|0"}));
}

// A subscriber's priority is the lowest it wants to hear. The row has priority 5, so it reaches
// the subscribers with 0 and with 5, the equal one included, but not the one with 10.
TEST_F(SubscriptionServiceTest, RowsReachTheLogSubscribersUpToTheirPriority) {
    Ask(kA, R"(sublog {"mark":"0","priority":"0"})");
    Ask(kB, R"(sublog {"mark":"0","priority":"5"})");
    Ask(kC, R"(sublog {"mark":"0","priority":"10"})");
    // A mark of 0 asks for no history.
    EXPECT_TRUE(storage.histories.empty());
    // Without a connection argument the row goes to whoever subscribed to the log, and its
    // priority, here the 5, decides who gets it.
    service.SendLogRow(9, 1, 100, 5, {"p"});
    const std::string row = "log {\"eventid\":\"1\",\"params\":[\"p\"],\"seqno\":\"9\",\"time\":\"100\"}\n";
    EXPECT_EQ(transport.SentTo(kA), row);
    EXPECT_EQ(transport.SentTo(kB), row);
    EXPECT_EQ(transport.SentTo(kC), "");
}

// A mark other than 0, negative ones included, asks the storage for history at once. The second
// line uses the older array form, whose two words are the mark and the priority.
TEST_F(SubscriptionServiceTest, ASecondSublogReplacesTheFirstAndAMarkAsksForHistory) {
    EXPECT_EQ(Ask(kA, R"(sublog {"mark":"-9223372036854775808","priority":"10"})"), "@sublog {}\n");
    EXPECT_EQ(Ask(kA, R"(sublog ["7","2"])"), "@sublog {}\n");
    ASSERT_EQ(storage.histories.size(), 2u);
    EXPECT_EQ(storage.histories[0].mark, INT64_MIN);
    EXPECT_EQ(storage.histories[0].priority, 10u);
    EXPECT_EQ(storage.histories[1].mark, 7);
    EXPECT_EQ(storage.histories[1].priority, 2u);
    const std::vector<Tarvinox::LogSubscription> subscriptions = service.Model().GetLogSubscriptions();
    // The second line changed the existing subscription from priority 10 to 2 and did not add
    // another, so a row is not sent twice to one connection.
    ASSERT_EQ(subscriptions.size(), 1u);
    EXPECT_EQ(subscriptions[0].Priority, 2u);
    EXPECT_EQ(Ask(kA, "unsublog {}"), "@unsublog {}\n");
    // Unsubscribing again is answered like the first time, so a peer may repeat it.
    EXPECT_EQ(Ask(kA, "unsublog {}"), "@unsublog {}\n");
    EXPECT_TRUE(service.Model().GetLogSubscriptions().empty());
}

// Parameter synchronisation.

TEST_F(SubscriptionServiceTest, RefusedSynchronisationsAreAnsweredWithTheirError) {
    const struct {
        const char* line;
        const char* error;
    } cases[] = {
        {R"(ParameterSync {"State":"Begin"})", "Sync direction missing."},
        {R"(ParameterSync {"Direction":"Up","State":"Begin"})", "Invalid sync direction."},
        {R"(ParameterSync {"Direction":"Send"})", "Sync state missing."},
        {R"(ParameterSync {"Direction":"Send","State":"Middle"})", "Invalid sync state."},
        {R"(ParameterSync {"Direction":"Send","State":"End","path":"/"})", "No transfer in progress."},
        {R"(ParameterSync {"Direction":"Send","State":"Begin","path":"/no/such"})", "Path not found."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(Ask(kA, c.line), ErrorReply(c.error, c.line));
    }
    // None of the refused lines left a transfer behind, not even the begin for the unknown path.
    EXPECT_TRUE(service.Transfers().IsEmpty());
}

// The direction is told from the peer's side: "Send" means that the peer sends and this service
// receives. The length counts the base64 text and the checksum the decoded bytes, so "QUJD" has
// length 4 and, as "ABC", checksum 3. The state comes back in its standard spelling, the direction
// as it was sent.
TEST_F(SubscriptionServiceTest, ReceivingStoresTheDataWhenLengthAndChecksumAgree) {
    EXPECT_EQ(Ask(kA, R"(ParameterSync {"Direction":"send","State":"begin","path":"/","Length":"4","Blocksize":"1024","Checksum":"3"})"),
              "@ParameterSync {\"Blocksize\":\"1024\",\"Checksum\":\"3\",\"Direction\":\"send\",\"Length\":\"4\","
              "\"State\":\"Begin\",\"path\":\"/\"}\n");
    const std::string again = R"(ParameterSync {"Direction":"Send","State":"Begin","path":"/"})";
    // One connection runs one synchronisation at a time. The second begin is refused and the first
    // goes on.
    EXPECT_EQ(Ask(kA, again), ErrorReply("Already in progress.", again));
    EXPECT_EQ(Ask(kA, R"(block {"blockno":"1","data":"QUJD"})"), "@block {\"blockno\":\"1\"}\n");
    // A block without number and data marks the end of the data.
    EXPECT_EQ(Ask(kA, "block {}"), "@block {}\n");
    // An end that does not fit is refused but does not close the synchronisation, so the peer can
    // send a corrected one. Here the length is wrong, next the checksum (9 against the announced
    // 3), and the third attempt succeeds.
    const std::string shorter = R"(ParameterSync {"Direction":"Send","State":"End","path":"/","Length":"3","Checksum":"3"})";
    EXPECT_EQ(Ask(kA, shorter), ErrorReply("Lengths do not match.", shorter));
    const std::string other = R"(ParameterSync {"Direction":"Send","State":"End","path":"/","Length":"4","Checksum":"9"})";
    EXPECT_EQ(Ask(kA, other), ErrorReply("Checksums do not match.", other));
    EXPECT_EQ(Ask(kA, R"(ParameterSync {"Direction":"Send","State":"End","path":"/","Length":"4","Checksum":"3"})"),
              "@ParameterSync {\"Checksum\":\"3\",\"Direction\":\"Send\",\"Length\":\"4\",\"State\":\"End\","
              "\"path\":\"/\"}\n");
    EXPECT_TRUE(service.Transfers().IsEmpty());
    std::vector<unsigned char> data;
    unsigned size = 0, total = 0;
    // The data can be read back decoded, under the path named in the begin line.
    ASSERT_TRUE(storage.GetSyncData("/", data, size, total));
    EXPECT_EQ(std::string(data.begin(), data.end()), "ABC");
    // The model is not the sync data.
    std::string gain;
    ASSERT_TRUE(storage.GetValueForPath("/channel 1/gain", nullptr, gain, nullptr));
    EXPECT_EQ(gain, "0");
}

// Begin and end agree on checksum 2, so the comparison of the two lines passes. The decoded data
// has 3 bytes, however, and the mismatch shows only when the data is to be stored.
TEST_F(SubscriptionServiceTest, AChecksumOtherThanTheByteCountIsNotStored) {
    Ask(kA, R"(ParameterSync {"Direction":"Send","State":"Begin","path":"/","Length":"4","Checksum":"2"})");
    Ask(kA, R"(block {"blockno":"1","data":"QUJD"})");
    Ask(kA, "block {}");
    const std::string end = R"(ParameterSync {"Direction":"Send","State":"End","path":"/","Length":"4","Checksum":"2"})";
    EXPECT_EQ(Ask(kA, end), ErrorReply("Data not stored.", end));
    std::vector<unsigned char> data;
    unsigned size = 0, total = 0;
    // The result of the call is left open, as the empty buffer is what shows that nothing was
    // stored.
    storage.GetSyncData("/", data, size, total);
    EXPECT_TRUE(data.empty());
}

// The announced length of 0 is met, yet an end needs at least some captured data. This keeps an
// empty transfer from being stored as a success.
TEST_F(SubscriptionServiceTest, AnEndWithoutDataIsRefused) {
    Ask(kA, R"(ParameterSync {"Direction":"Send","State":"Begin","path":"/","Length":"0"})");
    Ask(kA, "block {}");
    const std::string end = R"(ParameterSync {"Direction":"Send","State":"End","path":"/","Length":"0"})";
    EXPECT_EQ(Ask(kA, end), ErrorReply("No data captured.", end));
}

// Two blocks of 4 characters make the announced 8, and their 3 + 3 decoded bytes make the checksum
// of 6. No empty block follows here: the end is accepted once the announced length has arrived.
TEST_F(SubscriptionServiceTest, AReceivedSynchronisationIsKeptOnce) {
    Ask(kA, R"(ParameterSync {"Direction":"Send","State":"Begin","path":"/","Length":"8","Checksum":"6"})");
    Ask(kA, R"(block {"blockno":"1","data":"QUJD"})");
    Ask(kA, R"(block {"blockno":"2","data":"REVG"})");
    // The receive service holds the block just stored; the synchronisation holds them all.
    const std::vector<uint8_t>* block = nullptr;
    ASSERT_TRUE(receive.GetData(kA, block));
    EXPECT_EQ(std::string(block->begin(), block->end()), "DEF");
    ASSERT_NE(service.Transfers().Find(kA), nullptr);
    // Taken before the end line, which finishes the synchronisation.
    const std::vector<uint8_t> gathered = service.Transfers().Find(kA)->Data();
    EXPECT_EQ(std::string(gathered.begin(), gathered.end()), "ABCDEF");
    EXPECT_EQ(Ask(kA, R"(ParameterSync {"Direction":"Send","State":"End","path":"/","Length":"8","Checksum":"6"})"),
              "@ParameterSync {\"Checksum\":\"6\",\"Direction\":\"Send\",\"Length\":\"8\",\"State\":\"End\","
              "\"path\":\"/\"}\n");
    std::vector<unsigned char> data;
    unsigned size = 0, total = 0;
    ASSERT_TRUE(storage.GetSyncData("/", data, size, total));
    EXPECT_EQ(std::string(data.begin(), data.end()), "ABCDEF");
}

// In the first case the second block would bring 8 characters where 4 were announced. In the
// second no length was announced, so the first block is already too much. In the third the length
// of 8 would fit, but the block size counts decoded bytes: "QUI=" gives the 2 allowed, "QUJD"
// gives 3.
TEST_F(SubscriptionServiceTest, AReceivedBlockBeyondTheAnnouncementEndsTheSynchronisation) {
    const struct {
        const char* begin;
        std::vector<const char*> blocks;  ///< the last one is refused
        const char* refusal;
    } cases[] = {
        {R"(ParameterSync {"Direction":"Send","State":"Begin","path":"/","Length":"4","Checksum":"3"})",
         {R"(block {"blockno":"1","data":"QUJD"})", R"(block {"blockno":"2","data":"QUJD"})"},
         R"(@block {"blockno":"2","error":"More data than announced."})"},
        {R"(ParameterSync {"Direction":"Send","State":"Begin","path":"/","Checksum":"3"})",
         {R"(block {"blockno":"1","data":"QUJD"})"},
         R"(@block {"blockno":"1","error":"More data than announced."})"},
        {R"(ParameterSync {"Direction":"Send","State":"Begin","path":"/","Length":"8","Blocksize":"2","Checksum":"3"})",
         {R"(block {"blockno":"1","data":"QUI="})", R"(block {"blockno":"2","data":"QUJD"})"},
         R"(@block {"blockno":"2","error":"Block larger than the block size."})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.begin);
        ASSERT_EQ(Ask(kA, c.begin).rfind("@ParameterSync", 0), 0u);
        // Stops before the last block, which is the one to be refused and is checked on its own
        // below.
        for (std::size_t i = 0; i + 1 < c.blocks.size(); ++i) {
            EXPECT_EQ(Ask(kA, c.blocks[i]).rfind("@block {\"blockno\":\"", 0), 0u);
        }
        EXPECT_EQ(Ask(kA, c.blocks.back()), std::string(c.refusal) + "\n");
        const std::vector<uint8_t>* block = nullptr;
        // The receive service has let go of its block as well, so nothing of the broken transfer
        // can be read from it.
        EXPECT_FALSE(receive.GetData(kA, block));
        ASSERT_NE(service.Transfers().Find(kA), nullptr);
        // The record of the synchronisation is still there, but the blocks gathered so far are
        // dropped at once. The record itself goes when the end line arrives.
        EXPECT_TRUE(service.Transfers().Find(kA)->blocks.empty());
        // The transfer is over: its end finds none, and nothing is stored.
        const std::string end = R"(ParameterSync {"Direction":"Send","State":"End","path":"/","Length":"4","Checksum":"3"})";
        EXPECT_EQ(Ask(kA, end), ErrorReply("No transfer in progress.", end));
        EXPECT_TRUE(service.Transfers().IsEmpty());
        std::vector<unsigned char> data;
        unsigned size = 0, total = 0;
        storage.GetSyncData("/", data, size, total);
        EXPECT_TRUE(data.empty());
    }
}

// The peer asks to receive, so this service sends. It offered blocks of 1024, but the data has
// only 3 bytes and 3 is what is granted. The length of -1 comes back as 4294967295, the same bits
// read as an unsigned 32-bit number, and the checksum that was not given comes back as 0. The
// first block follows the answer without a further request.
TEST_F(SubscriptionServiceTest, SendingGrantsTheDataLengthAsBlockSizeAndStartsAtOnce) {
    const std::vector<unsigned char> abc = {'A', 'B', 'C'};
    ASSERT_TRUE(storage.PutSyncData("/", abc, 3));
    EXPECT_EQ(Ask(kA, R"(ParameterSync {"Direction":"Receive","State":"Begin","path":"/","Blocksize":"1024","Length":"-1"})"),
              "@ParameterSync {\"Blocksize\":\"3\",\"Checksum\":\"0\",\"Direction\":\"Receive\",\"Length\":\"4294967295\","
              "\"State\":\"Begin\",\"path\":\"/\"}\n"
              "block {\"blockno\":\"1\",\"data\":\"QUJD\"}\n");
    // The acknowledgement of the last block ends the transfer.
    EXPECT_EQ(Ask(kA, R"(@block {"blockno":"1"})"), "");
    // The end carries the length of the base64 text, 4, and the number of bytes, 3, as it does for
    // the other direction.
    EXPECT_EQ(Ask(kA, R"(ParameterSync {"Direction":"Receive","State":"End","path":"/","Length":"4","Checksum":"3"})"),
              "@ParameterSync {\"Checksum\":\"3\",\"Direction\":\"Receive\",\"Length\":\"4\",\"State\":\"End\","
              "\"path\":\"/\"}\n");
}

// A connection has one synchronisation, and an end has to name its direction. The lines of the
// other direction are refused in the middle of the transfer and again after its data is complete,
// and the original one still ends with its data stored.
TEST_F(SubscriptionServiceTest, AnEndOrBeginOfTheOtherDirectionLeavesTheRunningSynchronisation) {
    Ask(kA, R"(ParameterSync {"Direction":"Send","State":"Begin","path":"/","Length":"4","Checksum":"3"})");
    const std::string otherBegin = R"(ParameterSync {"Direction":"Receive","State":"Begin","path":"/"})";
    EXPECT_EQ(Ask(kA, otherBegin), ErrorReply("Already in progress.", otherBegin));
    EXPECT_EQ(Ask(kA, R"(block {"blockno":"1","data":"QUJD"})"), "@block {\"blockno\":\"1\"}\n");
    Ask(kA, "block {}");
    const std::string otherEnd = R"(ParameterSync {"Direction":"Receive","State":"End","path":"/","Length":"4","Checksum":"3"})";
    // An end of the wrong direction is answered as if no transfer existed, not as a mismatch.
    EXPECT_EQ(Ask(kA, otherEnd), ErrorReply("No transfer in progress.", otherEnd));
    EXPECT_EQ(Ask(kA, R"(ParameterSync {"Direction":"Send","State":"End","path":"/","Length":"4","Checksum":"3"})"),
              "@ParameterSync {\"Checksum\":\"3\",\"Direction\":\"Send\",\"Length\":\"4\",\"State\":\"End\","
              "\"path\":\"/\"}\n");
    std::vector<unsigned char> data;
    unsigned size = 0, total = 0;
    ASSERT_TRUE(storage.GetSyncData("/", data, size, total));
    EXPECT_EQ(std::string(data.begin(), data.end()), "ABC");
    EXPECT_TRUE(service.Transfers().IsEmpty());
}

// The transfer is set up at the receive service directly, so the subscription service has no
// record of its beginning. Its blocks arrive all the same, but an end line must not claim them.
TEST_F(SubscriptionServiceTest, TransfersTheServiceDidNotBeginAreNotItsResults) {
    unsigned blockSize = 0;
    ASSERT_EQ(receive.SetupReceive(kA, &storage, "/", blockSize, 4, 3), Tarvinox::IBlockDataTransferService::kSetUp);
    Ask(kA, R"(block {"blockno":"1","data":"QUJD"})");
    Ask(kA, "block {}");
    const std::string end = R"(ParameterSync {"Direction":"Send","State":"End","path":"/","Length":"4","Checksum":"3"})";
    EXPECT_EQ(Ask(kA, end), ErrorReply("No transfer in progress.", end));
}

// The transfer is cut off after its data and before its end. Closing at the transport has to
// remove the record, or a later connection with the same handle would find it in progress.
TEST_F(SubscriptionServiceTest, AClosedConnectionLosesItsSynchronisation) {
    Ask(kA, R"(ParameterSync {"Direction":"Send","State":"Begin","path":"/","Length":"4","Checksum":"3"})");
    Ask(kA, R"(block {"blockno":"1","data":"QUJD"})");
    EXPECT_FALSE(service.Transfers().IsEmpty());
    transport.Close(kA);
    EXPECT_TRUE(service.Transfers().IsEmpty());
}

// Inside the runtime.

TEST(SubscriptionRuntimeTest, AChangeReachesEverySpellingOfItsPathAndItsAncestors) {
    const struct {
        const char* subscribe;  // from kA
        const char* replied;    // the answer, without "@subscribe " and the line feed
        const char* published;  // to kA when "/CHANNEL 1/Gain" is set to 7
    } cases[] = {
        {R"({"path":"/Channel 1"})",
         R"([{"path":"/","value":{"Channel 1":""}},{"path":"/Channel 1","value":{"gain":"0","mute":"false"}}])",
         "publish {\"path\":\"/Channel 1\",\"value\":{\"gain\":\"7\"}}\n"},
        {R"({"path":"/Channel 1/Gain"})", R"({"path":"/Channel 1","value":{"Gain":"0"}})",
         "publish {\"path\":\"/Channel 1\",\"value\":{\"Gain\":\"7\"}}\n"},
        {R"({"path":"/CHANNEL 1","value":{"GAIN":null}})", R"({"path":"/CHANNEL 1","value":{"GAIN":"0"}})",
         "publish {\"path\":\"/CHANNEL 1\",\"value\":{\"GAIN\":\"7\"}}\n"},
        {R"({"path":"/channel 1/gain"})", R"({"path":"/channel 1","value":{"gain":"0"}})",
         "publish {\"path\":\"/channel 1\",\"value\":{\"gain\":\"7\"}}\n"},
        {R"({"path":"//Channel 1//"})",
         R"([{"path":"/","value":{"Channel 1":""}},{"path":"/Channel 1","value":{"gain":"0","mute":"false"}}])",
         "publish {\"path\":\"/Channel 1\",\"value\":{\"gain\":\"7\"}}\n"},
        {R"({"path":"/"})",
         R"([{"path":"/","value":{"":""}},{"path":"/a/b","value":{"c":"1","secret":{"error":"Path not found."}}},)"
         R"({"path":"/channel 1","value":{"gain":"0","mute":"false"}}])",
         "publish {\"path\":\"/channel 1\",\"value\":{\"gain\":\"7\"}}\n"},
        {R"([{"path":"//"},{"path":"/Channel 1"}])",
         R"([{"path":"/","value":{"":"","Channel 1":""}},{"path":"/Channel 1","value":{"gain":"0","mute":"false"}},)"
         R"({"path":"/a/b","value":{"c":"1","secret":{"error":"Path not found."}}},{"path":"/channel 1","value":{"gain":"0","mute":"false"}}])",
         "publish {\"path\":\"/Channel 1\",\"value\":{\"gain\":\"7\"}}\n"},
        {R"({"path":"/Channel 1/Gain","format":"dB"})", R"({"format":"dB","path":"/Channel 1/Gain","value":"0"})",
         "publish {\"format\":\"dB\",\"path\":\"/Channel 1/Gain\",\"value\":\"7\"}\n"},
        {R"({"path":"/Channel 1/mute"})", R"({"path":"/Channel 1","value":{"mute":"false"}})", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.subscribe);
        // Each case gets a transport, storage and runtime of its own, so neither the value 7 nor a
        // subscription carries over.
        FakeTransport transport;
        RecordingStorage storage;
        servicestest::MemoryFileSystem files;
        Tarvinox::RunTarvinox runtime(&transport, &storage, nullptr, &files, nullptr);
        transport.Offer(kA, std::string("subscribe ") + c.subscribe + "\n");
        EXPECT_EQ(transport.SentTo(kA), std::string("@subscribe ") + c.replied + "\n");
        transport.sent.clear();
        // Written in a spelling that none of the cases subscribed, so a match cannot come from
        // comparing the texts as they are.
        ASSERT_TRUE(storage.SetValueForPath("/CHANNEL 1/Gain", nullptr, "7", true));
        EXPECT_EQ(transport.SentTo(kA), c.published);
        // The command queue outlives the runtime of this case. Closing the connection stops it
        // from waiting for the acknowledgement of the publication, which would hold up the next
        // case.
        runtime.GetSubscriptionService()->ConnectionClosed(kA);
    }
}

TEST(PublicationTurns, ChangesPastARoundsSendsWaitForTurnsOfTheirOwnAndTheNewestOfAPathGoesOnce) {
    // 1,024 values changed at once, each published to 50 subscribers; one of them changed
    // again while it waits.
    boost::asio::io_context loop;
    std::vector<std::string> published;
    // The callback records each publication and reports 50 sends for it. That number is charged
    // against the round, so a round is limited by lines sent and not by paths published.
    Tarvinox::PublicationTurns turns([&loop]() -> boost::asio::io_context& { return loop; },
                                     [&published](const char* path, const char*, const char* value, bool) {
                                         published.push_back(std::string(path) + "=" + value);
                                         return std::size_t{50};
                                     });
    // The first changes are published within this very loop, until the sends of the round are used
    // up. The rest wait.
    for (int i = 0; i < 1024; ++i) turns.Changed(("/p" + std::to_string(i)).c_str(), nullptr, "a", true);
    // The path lies far enough back to be still waiting, so the new value can take the place of
    // the old one.
    turns.Changed("/p1000", nullptr, "b", true);
    // Division rounded up, since the publication that reaches the limit is still made whole. A
    // limit of 120 sends would give (120 + 49) / 50 = 3 publications.
    const std::size_t perRound = (Tarvinox::PublicationTurns::kSendsPerRound + 49) / 50;
    EXPECT_EQ(published.size(), perRound) << "the first round's sends go at once";
    // Other work of the loop runs between two turns.
    std::vector<std::size_t> publishedWhenOtherRan;
    for (int i = 0; i < 3; ++i) boost::asio::post(loop, [&]() { publishedWhenOtherRan.push_back(published.size()); });
    // Runs whatever is ready, including the turns that are posted meanwhile, and returns without
    // waiting.
    loop.poll();
    ASSERT_EQ(publishedWhenOtherRan.size(), 3u);
    // By the time the last of the three has run, at most three rounds have passed. If the waiting
    // changes were all published in one turn, this number would be far higher.
    EXPECT_LE(publishedWhenOtherRan.back(), 3 * perRound);
    // One publication for each path: the second change of "/p1000" replaced the first and did not
    // add one.
    ASSERT_EQ(published.size(), 1024u);
    EXPECT_EQ(std::count(published.begin(), published.end(), "/p1000=b"), 1);
    EXPECT_EQ(std::count(published.begin(), published.end(), "/p1000=a"), 0);
    EXPECT_EQ(turns.Waiting(), 0u);
    // A later round starts afresh.
    published.clear();
    // Published without running the loop, so the limit used up before does not weigh on a new
    // change.
    turns.Changed("/p0", nullptr, "c", true);
    EXPECT_EQ(published, std::vector<std::string>{"/p0=c"});
}

// Checks the outcome and not the way to it: intermediate values may be skipped, but the last one
// of each parameter has to reach each subscriber, even one that was slow to acknowledge.
TEST(SubscriptionRuntimeTest, EverySubscriberThatReadsEndsWithEveryLastValueHoweverManyChangeAtOnce) {
    // 1,024 parameters, each subscriber awaiting its acknowledgement of the first
    // publication while all of them change twice.
    constexpr int kParameters = 1024;
    constexpr int kSubscribers = 20;
    std::string model = R"({"mix": {".type": "obj")";
    for (int i = 0; i < kParameters; ++i) {
        // Each entry starts with a comma because ".type" stands before it in the object. The
        // parameters are named p0 to p1023.
        model += R"(, "p)" + std::to_string(i) + R"(": {".type": "param", ".value": "0"})";
    }
    model += "}}";
    FakeTransport transport;
    Tarvinox::JSONStorage storage(nullptr, model);
    servicestest::MemoryFileSystem files;
    Tarvinox::RunTarvinox runtime(&transport, &storage, nullptr, &files, nullptr);
    SubscriptionService* service = runtime.GetSubscriptionService();
    std::vector<ConnectionHandle> subscribers;
    for (int i = 0; i < kSubscribers; ++i) {
        // Handles 16 apart, which keeps them different from each other and from the three
        // constants at the top.
        subscribers.push_back(reinterpret_cast<ConnectionHandle>(0x10000 + 16 * i));
        transport.Offer(subscribers.back(), "subscribe {\"path\":\"/mix\"}\n");
    }
    transport.sent.clear();
    // The second round overwrites the first, so p5 goes from "a5" to "b5". An "a" left at the end
    // means that a newer value was lost.
    for (const char* round : {"a", "b"}) {
        for (int i = 0; i < kParameters; ++i) {
            const std::string value = round + std::to_string(i);
            ASSERT_TRUE(storage.SetValueForPath(("/mix/p" + std::to_string(i)).c_str(), nullptr, value.c_str(), true));
        }
    }
    // What waits for its turn is published as the loop runs.
    transport.io.restart();
    // Only work that is ready is run. The restart before it is needed if the loop had stopped
    // earlier, as poll would then return without doing anything.
    transport.io.poll();
    // Each publication is one line: publish {"path":"/mix","value":{"pN":"V"}}.
    const std::string head = R"(publish {"path":"/mix","value":{")";
    // Reads the publications in order and lets later ones overwrite earlier ones, so the map ends
    // with the newest value of each parameter. For {"p5":"b5"} the name runs up to the mark
    // between the two, and the value starts 3 characters after it.
    const auto record = [&head](const std::string& lines, std::map<std::string, std::string>& last) {
        for (std::size_t at = lines.find(head); at != std::string::npos; at = lines.find(head, at + 1)) {
            const std::size_t name = at + head.size();
            const std::size_t value = lines.find(R"(":")", name);
            const std::size_t end = lines.find('"', value + 3);
            // Tested before the text is cut out. If the mark was not found, adding 3 wraps around
            // to a small position, which does the search no harm but would give wrong bounds for
            // substr.
            if (value == std::string::npos || end == std::string::npos) break;
            last[lines.substr(name, value - name)] = lines.substr(value + 3, end - value - 3);
        }
    };
    std::map<ConnectionHandle, std::string> firstLines;
    // Sorted by connection before the record is cleared, since the loop below clears it for all
    // subscribers at once.
    for (const auto& sent : transport.sent) firstLines[sent.connection] += sent.bytes;
    transport.sent.clear();
    for (ConnectionHandle subscriber : subscribers) {
        std::map<std::string, std::string> last;
        // The subscriber acknowledges each publication as it reads it, until none follows.
        for (std::string lines = firstLines[subscriber]; !lines.empty(); lines = transport.SentTo(subscriber)) {
            // Cleared before the reply is reported, so that the next SentTo returns only what this
            // acknowledgement released. An empty result means that nothing more is waiting and
            // ends the loop.
            transport.sent.clear();
            record(lines, last);
            service->ReplyArrived(subscriber);
        }
        // The count comes first because the lookup below would add a missing parameter as an empty
        // entry.
        ASSERT_EQ(last.size(), static_cast<std::size_t>(kParameters));
        for (int i = 0; i < kParameters; ++i) EXPECT_EQ(last["p" + std::to_string(i)], "b" + std::to_string(i));
    }
    // These handles are not covered by any fixture, so the test itself removes them from the
    // process-wide command queue.
    for (ConnectionHandle subscriber : subscribers) service->ConnectionClosed(subscriber);
}

// The test sets a value in the storage and never calls ValueChanged, so the publication proves
// that the runtime connects the two.
TEST(SubscriptionRuntimeTest, AStoredChangeIsPublishedAndTheSettingsAreTheRuntimes) {
    FakeTransport transport;
    RecordingStorage storage;
    servicestest::MemoryFileSystem files;
    Tarvinox::RunTarvinox runtime(&transport, &storage, nullptr, &files, nullptr);
    SubscriptionService* service = runtime.GetSubscriptionService();
    ASSERT_NE(service, nullptr);
    transport.Offer(kA, "subscribe {\"path\":\"/channel 1\"}\n");
    transport.sent.clear();
    ASSERT_TRUE(storage.SetValueForPath("/channel 1/gain", nullptr, "7", true));
    EXPECT_EQ(transport.SentTo(kA), "publish {\"path\":\"/channel 1\",\"value\":{\"gain\":\"7\"}}\n");
    EXPECT_TRUE(runtime.IsSlowMeters());
    // Set through the service and read from the runtime, which shows that there is one setting and
    // not a copy in each.
    service->SetIsSlowMeters(false);
    EXPECT_FALSE(runtime.IsSlowMeters());
    // The publication above was not acknowledged, so the connection is closed to leave nothing
    // waiting for later tests.
    service->ConnectionClosed(kA);
}

}  // namespace
