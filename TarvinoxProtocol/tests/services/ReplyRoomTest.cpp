// Replies weighed before they are built, inside the runtime on the fake transport: a get,
// set, subscribe, subscribepoll or poll whose answer would not fit what one reply to its
// connection may hold (a connection's room, or one datagram) is refused with the word's
// own error reply; the values are read no further than the room, and a subscription whose
// publication would not fit is not made.
#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <string>

#include "ErrorReplyLine.h"
#include "FakeTransport.h"
#include "IOstrelLibrary.h"
#include "JSONStorage.h"
#include "MemoryFileSystem.h"
#include "RunTarvinox.h"
#include "EventSubscriptionService.h"
#include "SubscriptionService.h"

namespace {

using Tarvinox::IOstrelLibrary;
using servicetest::ErrorReply;

void* const kReplyRoomA = reinterpret_cast<void*>(0x1000);
void* const kUdp = reinterpret_cast<void*>(0x3000);

constexpr std::size_t kRoom = 16 * 1024;
const std::string kBig(4000, 'v');

/// The folder of many parameters, and how many it holds.
constexpr std::size_t kMany = 1000;

std::string Model() {
    std::string many;
    for (std::size_t i = 0; i < kMany; ++i) {
        many += R"(, "parameter)" + std::to_string(i) + R"(": {".type": "param", ".value": "0"})";
    }
    return R"({"p": {".type": "obj", "big": {".type": "param", ".value": ")" + kBig +
           R"("}, "small": {".type": "param", ".value": "1"}}, "many": {".type": "obj")" + many + "}}";
}

/// The model, counting the bytes of the values it reads for peers.
class CountingStorage : public Tarvinox::JSONStorage {
public:
    CountingStorage() : JSONStorage(nullptr, Model()) {}
    bool GetValueForPath(const char* path, const char* format, std::string& value, void* context) override {
        const bool read = JSONStorage::GetValueForPath(path, format, value, context);
        if (read) bytesRead += value.size();
        return read;
    }
    Tarvinox::Descriptor::Object* GetDescriptorForPath(const char* path, unsigned int depth) override {
        ++descriptorsBuilt;
        return JSONStorage::GetDescriptorForPath(path, depth);
    }
    bool ListMembers(const char* path, const std::function<bool(const std::string& name)>& each) override {
        return JSONStorage::ListMembers(path, [this, &each](const std::string& name) {
            ++membersListed;
            return each(name);
        });
    }
    std::size_t bytesRead = 0;
    std::size_t descriptorsBuilt = 0;
    std::size_t membersListed = 0;
};

/// `count` path objects naming /p/big, in `format` unless it is null.
std::string Entries(std::size_t count, const char* format) {
    std::string entries;
    for (std::size_t i = 0; i < count; ++i) {
        entries += std::string(i == 0 ? "[" : ",") + R"({"path":"/p/big")";
        if (format != nullptr) entries += std::string(R"(,"format":")") + format + "\"";
        entries += "}";
    }
    return entries + "]";
}

/// The refusal of `line` for `error`: an Error reply quoting the line when that fits the
/// room, else one without it.
std::string Refusal(const std::string& error, const std::string& line, std::size_t room = kRoom) {
    const std::string quoting = ErrorReply(error, line);
    return quoting.size() <= room ? quoting : "@Error {\"ErrorMessage\":\"\\\"" + error + "\\\"\"}\n";
}

/// Compares two answers that may be long, showing their beginnings when they differ.
void ExpectAnswer(const std::string& answer, const std::string& expected, const std::string& line) {
    EXPECT_TRUE(answer == expected) << line.substr(0, 60) << "\n answered: " << answer.substr(0, 160)
                                    << "\n expected: " << expected.substr(0, 160);
}

/// `count` targets naming /p/big.
std::string Targets(std::size_t count) {
    std::string targets;
    for (std::size_t i = 0; i < count; ++i) targets += std::string(i == 0 ? "" : ",") + "\"/p/big\"";
    return "[" + targets + "]";
}

class ReplyRoomTest : public testing::Test {
protected:
    void SetUp() override {
        transport.replyRoom = kRoom;
        transport.datagramHandles.insert(kUdp);
    }
    // The command queue is process-wide: leave no connection behind.
    void TearDown() override { transport.Close(kReplyRoomA); }

    /// Sends the line on the connection; what that connection got back.
    std::string Ask(const std::string& line) {
        transport.sent.clear();
        transport.Offer(kReplyRoomA, line + "\n");
        return transport.SentTo(kReplyRoomA);
    }
    std::string AskByDatagram(const std::string& line) {
        transport.sent.clear();
        transport.Datagram(kUdp, line);
        return transport.SentTo(kUdp);
    }
    const Tarvinox::SubscriptionModel& Subscriptions() { return runtime.GetSubscriptionService()->Model(); }

    dispatchertest::FakeTransport transport;
    CountingStorage storage;
    servicestest::MemoryFileSystem files;
    Tarvinox::RunTarvinox runtime{&transport, &storage, nullptr, &files, nullptr};
};

TEST_F(ReplyRoomTest, AReplyPastTheRoomIsRefusedBeforeItIsBuilt) {
    const std::string tooLarge = IOstrelLibrary::kReplyTooLarge;
    const std::string set = R"(set {"path":"/p/small","value":")" + std::string(20000, 's') + "\"}";
    const struct {
        std::string line;
        std::string reply;  ///< the whole answer, or empty for one that must merely fit
        std::size_t read;   ///< the most the line may read of values
    } cases[] = {
        // Three values fit sixteen kilobytes, five do not: the fifth is not read.
        {"get " + Entries(3, "f"), "", 3 * kBig.size()},
        {"get " + Entries(5, "f"), Refusal(tooLarge, "get " + Entries(5, "f")), 4 * kBig.size()},
        // A line longer than the room is not quoted.
        {"get " + Entries(1000, "f"), Refusal(tooLarge, "get " + Entries(1000, "f")), 4 * kBig.size()},
        // The reply holds a name in the default format once: so is it read.
        {"get " + Entries(1000, nullptr), R"(@get {"path":"/p","value":{"big":")" + kBig + "\"}}\n", kBig.size()},
        {"subscribe " + Entries(5, "f"), Refusal(tooLarge, "subscribe " + Entries(5, "f")), 4 * kBig.size()},
        {"subscribepoll {\"name\":\"n\",\"targets\":" + Targets(5) + "}",
         "@subscribepoll {\"error\":\"" + tooLarge + "\"}\n", 0},
        // A set writes what it was given and reads it back; only its answer is refused.
        {set, Refusal(tooLarge, set), 20000},
    };
    for (const auto& c : cases) {
        storage.bytesRead = 0;
        const std::string reply = Ask(c.line);
        if (c.reply.empty()) {
            EXPECT_LE(reply.size(), kRoom) << c.line.substr(0, 60);
            EXPECT_EQ(reply.compare(0, 5, "@get "), 0) << reply.substr(0, 60);
        } else {
            ExpectAnswer(reply, c.reply, c.line);
        }
        EXPECT_LE(storage.bytesRead, c.read) << c.line.substr(0, 60);
    }
    EXPECT_TRUE(Subscriptions().GetPublishers(kReplyRoomA).empty()) << "a refused subscription is not made";
    EXPECT_EQ(Subscriptions().PollCount(kReplyRoomA), 0u) << "a refused poll is not made";
    std::string stored;
    storage.GetValueForPath("/p/small", nullptr, stored, Tarvinox::kNoConnection);
    EXPECT_EQ(stored, std::string(20000, 's'));
}

TEST_F(ReplyRoomTest, ASubscriptionWhosePublicationWouldNotFitIsNotMade) {
    const std::string tooLarge = IOstrelLibrary::kReplyTooLarge;
    // Four formats of the value publish within the room; a fifth, on the path or on the
    // folder above it, would not.
    for (const char* format : {"f1", "f2", "f3", "f4"}) {
        const std::string line = std::string(R"(subscribe {"path":"/p/big","format":")") + format + "\"}";
        EXPECT_EQ(Ask(line).compare(0, 11, "@subscribe "), 0) << format;
    }
    for (const std::string line : {R"(subscribe {"path":"/p/big","format":"f5"})", R"(subscribe {"path":"/p","format":"g"})"}) {
        ExpectAnswer(Ask(line), ErrorReply(tooLarge, line), line);
    }
    EXPECT_EQ(Subscriptions().FormatCount(kReplyRoomA, "/p/big"), 4u);
    EXPECT_EQ(Subscriptions().FormatCount(kReplyRoomA, "/p"), 0u);
    // A format held already adds nothing to publish.
    EXPECT_EQ(Ask(R"(subscribe {"path":"/p/big","format":"f4"})").compare(0, 11, "@subscribe "), 0);
    EXPECT_EQ(Subscriptions().FormatCount(kReplyRoomA, "/p/big"), 4u);
}

TEST_F(ReplyRoomTest, APollPastTheRoomAnswersItsError) {
    ASSERT_EQ(Ask("subscribepoll {\"name\":\"n\",\"targets\":" + Targets(3) + "}"), "@subscribepoll \n");
    ExpectAnswer(Ask(R"(poll {"name":"n"})"),
                 "@poll {\"name\":\"n\",\"targets\":[\"" + kBig + "\",\"" + kBig + "\",\"" + kBig + "\"]}\n", "poll");
    // The value grows past what three of it may be.
    Ask(R"(set {"path":"/p/big","value":")" + std::string(6000, 'w') + "\"}");
    storage.bytesRead = 0;
    EXPECT_EQ(Ask(R"(poll {"name":"n"})"),
              std::string(R"(@poll {"error":"\")") + IOstrelLibrary::kReplyTooLarge + R"(\"","name":"n"})" "\n");
    EXPECT_EQ(storage.bytesRead, 0u) << "none of the values is read";
}

TEST_F(ReplyRoomTest, ADatagramIsAnsweredWithinOneDatagram) {
    const std::string needsConnection = IOstrelLibrary::kNeedsConnection;
    const std::string longPath = "/" + std::string(1400, 'x');
    const struct {
        std::string line;
        std::string reply;
    } cases[] = {
        {R"(get {"path":"/p/small"})", "@get {\"path\":\"/p\",\"value\":{\"small\":\"1\"}}\n"},
        {R"(get {"path":"/p/big"})", ErrorReply(needsConnection, R"(get {"path":"/p/big"})")},
        // The error does not quote a line that would take it past one datagram.
        {"get [{\"path\":\"" + longPath + "\"},{\"path\":\"/p/big\"}]",
         Refusal(needsConnection, "get [{\"path\":\"" + longPath + "\"},{\"path\":\"/p/big\"}]",
                 IOstrelLibrary::kMaxDatagramReply)},
    };
    for (const auto& c : cases) {
        storage.bytesRead = 0;
        const std::string reply = AskByDatagram(c.line);
        ExpectAnswer(reply, c.reply, c.line);
        EXPECT_LE(reply.size(), IOstrelLibrary::kMaxDatagramReply);
        EXPECT_LE(storage.bytesRead, IOstrelLibrary::kMaxDatagramReply) << "a value past the room is not read";
    }
}

TEST_F(ReplyRoomTest, EventAndLogRepliesAreWeighedLikeEveryOther) {
    Tarvinox::EventSubscriptionService& events = *runtime.GetEventSubscriptionService();
    const std::string tooLarge = Refusal(IOstrelLibrary::kReplyTooLarge, "", 0);
    const std::string needsConnection = Refusal(IOstrelLibrary::kNeedsConnection, "", 0);
    // Control characters take six bytes each once escaped: 300 of them fit no datagram.
    const std::string controls(300, '\x01');
    const struct {
        const char* what;
        void* connection;
        std::string value;
        std::string reply;  ///< the whole answer, or empty for one that is sent
    } cases[] = {
        {"a value within the room", kReplyRoomA, "small", ""},
        {"a value past the room", kReplyRoomA, std::string(kRoom, 'e'), tooLarge},
        {"a value within a datagram", kUdp, std::string(1000, 'e'), ""},
        {"a value past a datagram", kUdp, std::string(1500, 'e'), needsConnection},
        {"control characters past a datagram", kUdp, controls, needsConnection},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        transport.sent.clear();
        events.ReplyEvent(c.connection, "/e", c.value.c_str());
        const std::string event = transport.SentTo(c.connection);
        transport.sent.clear();
        std::string escaped;
        for (char letter : c.value) escaped += letter == '\x01' ? std::string("\\u0001") : std::string(1, letter);
        const std::string log = "log {\"seqno\":\"" + escaped + "\"}";
        if (c.connection == kReplyRoomA) {
            transport.Offer(kReplyRoomA, log + "\n");
        } else {
            transport.Datagram(kUdp, log);
        }
        const std::string row = transport.SentTo(c.connection);
        if (c.reply.empty()) {
            EXPECT_EQ(event.rfind("@event {", 0), 0u) << event.substr(0, 60);
            EXPECT_EQ(row.rfind("@log {", 0), 0u) << row.substr(0, 60);
        } else {
            ExpectAnswer(event, c.reply, "event");
            ExpectAnswer(row, c.reply, log);
        }
    }
}

TEST_F(ReplyRoomTest, AListingPastTheRoomIsRefused) {
    ASSERT_EQ(Ask(R"(ls {"path":"/p"})").compare(0, 6, "@ls {\n"), 0);
    transport.replyRoom = 100;
    ExpectAnswer(Ask(R"(ls {"path":"/p"})"), Refusal(IOstrelLibrary::kReplyTooLarge, "", 0), "ls");
    // The node itself is no larger than a datagram.
    EXPECT_EQ(AskByDatagram(R"(ls {"path":"/p/small"})").compare(0, 6, "@ls {\n"), 0);
}

TEST_F(ReplyRoomTest, AListingPastTheRoomIsRefusedBeforeItIsBuilt) {
    // A folder of a thousand parameters, whose listing takes about a hundred kB: past the
    // room, it is weighed as far as the room and never built.
    const std::size_t built = storage.descriptorsBuilt;
    ExpectAnswer(Ask(R"(ls {"path":"/many"})"), Refusal(IOstrelLibrary::kReplyTooLarge, "", 0), "ls");
    EXPECT_EQ(storage.descriptorsBuilt, built);
    EXPECT_LT(storage.membersListed, kMany / 4) << "the weighing stops at the room";
    // Within the room it is built and answered.
    transport.replyRoom = 4 * 1024 * 1024;
    const std::string listing = Ask(R"(ls {"path":"/many"})");
    EXPECT_EQ(listing.compare(0, 6, "@ls {\n"), 0) << listing.substr(0, 80);
    EXPECT_NE(listing.find("parameter999"), std::string::npos);
    EXPECT_EQ(storage.descriptorsBuilt, built + 1);
}

}  // namespace
