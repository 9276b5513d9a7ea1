// The device's budget for what peers make it hold: the budget itself, and each holder that
// charges it (polls, value and event subscriptions, unfinished lines, parameter-sync data,
// transfer buffers): a request past the budget is refused with the holder's usual reply
// and a log line, and every charge goes back when its thing is freed.
#include <gtest/gtest.h>

// What the process holds is counted by the address sanitizer's allocator, when it is there.
#if defined(__SANITIZE_ADDRESS__)
#define ZQ_ALLOCATION_COUNTS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZQ_ALLOCATION_COUNTS 1
#endif
#endif
#ifdef ZQ_ALLOCATION_COUNTS
#include <sanitizer/allocator_interface.h>
#endif

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "BlockDataReceiveService.h"
#include "BlockDataSendService.h"
#include "CommandQueue.h"
#include "ConsoleLogCapture.h"
#include "DeviceBudget.h"
#include "ErrorReplyLine.h"
#include "EventSubscriptionService.h"
#include "FakeTransport.h"
#include "FileTransferService.h"
#include "JSONStorage.h"
#include "TransferFileSystem.h"
#include "OstrelLibraryOwner.h"
#include "SharedBytes.h"
#include "SubscriptionService.h"

namespace {

using dispatchertest::FakeTransport;
using servicetest::ErrorReply;
using Tarvinox::CommandQueue;
using Tarvinox::ConnectionHandle;
using Tarvinox::DeviceBudget;
using Tarvinox::IBlockDataTransferService;

ConnectionHandle const kA = reinterpret_cast<ConnectionHandle>(0x1000);
ConnectionHandle const kB = reinterpret_cast<ConnectionHandle>(0x2000);

const char* const kModel = R"({
    "Channel 1": {".type": "obj", "Gain": {".type": "param", ".value": "0"}},
    "a": {".type": "obj", "b": {".type": "param", ".value": "1"}}
})";

std::size_t Occurrences(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

// The budget itself.

TEST(DeviceBudget, ChargesUpToItsLimitAndNoFurther) {
    DeviceBudget budget(100, 0);
    EXPECT_TRUE(budget.TryCharge(60));
    EXPECT_TRUE(budget.HasRoom(40));
    EXPECT_FALSE(budget.HasRoom(41));
    EXPECT_FALSE(budget.TryCharge(41));
    EXPECT_EQ(budget.Used(), 60u) << "a refused charge counts nothing";
    EXPECT_TRUE(budget.TryCharge(40));
    EXPECT_FALSE(budget.TryCharge(1));
    budget.Release(100);
    EXPECT_EQ(budget.Used(), 0u);
    // A lower limit refuses new charges and keeps what is held.
    EXPECT_TRUE(budget.TryCharge(50));
    budget.SetLimit(10);
    EXPECT_EQ(budget.Used(), 50u);
    EXPECT_FALSE(budget.HasRoom(0));
    EXPECT_FALSE(budget.TryCharge(1));
    budget.Release(50);
    EXPECT_TRUE(budget.TryCharge(10));
}

TEST(DeviceBudget, KeptThingsLeaveThePassingRoomFree) {
    DeviceBudget budget(100, 30);
    DeviceBudget::Charge kept(budget);
    DeviceBudget::Charge passing = DeviceBudget::Charge::Passing(budget);
    EXPECT_FALSE(kept.Resize(71));
    EXPECT_TRUE(kept.Resize(70));
    EXPECT_FALSE(budget.HasRoom(1));
    EXPECT_FALSE(kept.Grow(1));
    EXPECT_TRUE(passing.Resize(30)) << "what passes through may use the whole budget";
    EXPECT_FALSE(passing.Grow(1));
    DeviceBudget::Charge moved(std::move(passing));
    EXPECT_TRUE(moved.Resize(20));
    EXPECT_TRUE(moved.Resize(30)) << "a moved charge still passes";
    EXPECT_EQ(budget.Used(), 100u);
    // A room larger than the limit leaves kept things nothing.
    moved.Clear();
    kept.Clear();
    budget.SetPassingRoom(200);
    EXPECT_FALSE(budget.HasRoom(1));
    EXPECT_FALSE(kept.Resize(1));
    EXPECT_TRUE(moved.Resize(100));
}

TEST(DeviceBudget, AChargeGivesItsShareBackWhenItGoes) {
    DeviceBudget budget(100, 0);
    {
        DeviceBudget::Charge charge(budget);
        EXPECT_TRUE(charge.Resize(30));
        EXPECT_TRUE(charge.Grow(20));
        EXPECT_FALSE(charge.Grow(51)) << "past the limit";
        EXPECT_EQ(charge.Bytes(), 50u);
        EXPECT_TRUE(charge.Resize(10)) << "shrinking always succeeds";
        EXPECT_EQ(budget.Used(), 10u);
        DeviceBudget::Charge moved(std::move(charge));
        EXPECT_EQ(charge.Bytes(), 0u);
        EXPECT_EQ(moved.Bytes(), 10u);
        DeviceBudget::Charge other(budget);
        other.Add(95);  // room made sure of elsewhere: counted whatever the limit
        EXPECT_EQ(budget.Used(), 105u);
        other = std::move(moved);
        EXPECT_EQ(budget.Used(), 10u) << "the share replaced by the move was given back";
        other.Clear();
        EXPECT_EQ(budget.Used(), 0u);
        EXPECT_TRUE(other.Resize(5));
    }
    EXPECT_EQ(budget.Used(), 0u);
}

// The holders, behind the dispatcher on a fake transport, with the device's budget.

class BudgetChargesTest : public testing::Test {
protected:
    void SetUp() override {
        _limit = DeviceBudget::Device().Limit();
        _room = DeviceBudget::Device().PassingRoom();
        // The tests leave each holder the room they choose.
        DeviceBudget::Device().SetPassingRoom(0);
        idle = DeviceBudget::Device().Used();
        receive.SetBlockTransferSignal(send.BlockTransferSignal());
        send.BlockTransferSignal().Connect([this](Tarvinox::MessageSignalData& data) {
            if (data.Command() != nullptr && data.Command()->GetIsReply()) send.ReplyArrived(data.Source());
        });
        dispatcher = new Tarvinox::OstrelLibraryOwner(nullptr);
        service.GiveMessageMapToMessageReceiver(dispatcher);
        events.GiveMessageMapToMessageReceiver(dispatcher);
        transfers.GiveMessageMapToMessageReceiver(dispatcher);
        send.GiveMessageMapToMessageReceiver(dispatcher);
        ASSERT_TRUE(dispatcher->Start(&transport, "*"));
    }
    void TearDown() override {
        for (ConnectionHandle handle : {kA, kB}) {
            transport.Close(handle);
            service.ConnectionClosed(handle);
        }
        receive.RemoveBlockTransferSignal(send.BlockTransferSignal());
        dispatcher->Stop();
        DeviceBudget::Device().SetLimit(_limit);
        DeviceBudget::Device().SetPassingRoom(_room);
    }
    /// Offers `line` from `connection` and returns what was sent to it.
    std::string Ask(ConnectionHandle connection, const std::string& line) {
        transport.sent.clear();
        transport.Offer(connection, line + "\n");
        const std::string lines = transport.SentTo(connection);
        transport.sent.clear();
        return lines;
    }
    /// What the holders charged beside what the device held when the test began.
    std::size_t Charged() const { return DeviceBudget::Device().Used() - idle; }
    /// Leaves the device's budget room for `bytes` more.
    void LeaveRoom(std::size_t bytes) { DeviceBudget::Device().SetLimit(DeviceBudget::Device().Used() + bytes); }

    std::size_t idle = 0;
    FakeTransport transport;
    Tarvinox::JSONStorage storage{nullptr, kModel};
    servicestest::TransferFileSystem files;
    Tarvinox::BlockDataSendService send{&transport, &files};
    Tarvinox::BlockDataReceiveService receive{&transport, &files};
    Tarvinox::SubscriptionService service{&transport, &storage, &send, &receive};
    Tarvinox::EventSubscriptionService events{&transport};
    Tarvinox::FileTransferService transfers{&transport, &files, nullptr, &send, &receive};
    Tarvinox::OstrelLibraryOwner* dispatcher = nullptr;

private:
    std::size_t _limit = 0;
    std::size_t _room = 0;
};

TEST_F(BudgetChargesTest, SubscriptionsAndPollsPastTheBudgetAreRefusedAndTheirChargesGoBack) {
    const std::string poll = R"(subscribepoll {"name":"p","targets":["/a/b","/Channel 1/Gain","/a/b"]})";
    const std::string subscribe = R"(subscribe {"path":"/channel 1/gain","format":"dB"})";
    const std::string event = R"(subscribeevent {"path":"/some/event"})";
    const struct {
        std::string line;
        std::string refusal;  // the holder's usual refusal
        std::string accepted;
        std::string release;  // the request that frees it again
    } cases[] = {
        {poll, "@subscribepoll {\"error\":\"Device memory budget exhausted.\"}\n", "@subscribepoll \n",
         R"(unsubscribepoll {"name":"p"})"},
        {subscribe, ErrorReply("Device memory budget exhausted.", subscribe), "", R"(unsubscribe {})"},
        {event, "@subscribeevent {\"error\":\"Device memory budget exhausted.\"}\n",
         "@subscribeevent {\"path\":\"/some/event\"}\n", R"(unsubscribeevent {"path":"/some/event"})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        LeaveRoom(16);
        {
            sturmetest::ConsoleLogCapture log(2);
            EXPECT_EQ(Ask(kA, c.line), c.refusal);
            EXPECT_EQ(Occurrences(log.Text(), "Device memory budget full: "), 1u) << log.Text();
        }
        EXPECT_EQ(Charged(), 0u) << "nothing of a refused request is kept";
        EXPECT_TRUE(service.Model().IsEmpty());
        EXPECT_TRUE(events.Model().IsEmpty());
        LeaveRoom(64 * 1024);
        const std::string reply = Ask(kA, c.line);
        if (!c.accepted.empty()) {
            EXPECT_EQ(reply, c.accepted);
        }
        EXPECT_EQ(reply.find("error"), std::string::npos) << reply;
        EXPECT_GT(Charged(), 0u);
        Ask(kA, c.release);
        EXPECT_EQ(Charged(), 0u) << "the request that frees it gives its charge back";
        Ask(kA, c.line);
        EXPECT_GT(Charged(), 0u);
        transport.Close(kA);
        EXPECT_EQ(Charged(), 0u) << "a closed connection gives its charges back";
    }
}

TEST_F(BudgetChargesTest, AChargeFollowsWhatTheConnectionKeeps) {
    LeaveRoom(1024 * 1024);
    Ask(kA, R"(subscribepoll {"name":"p","targets":["/a/b"]})");
    const std::size_t one = Charged();
    Ask(kA, R"(subscribepoll {"name":"p","targets":["/a/b","/a/b","/a/b","/a/b"]})");
    const std::size_t replaced = Charged();
    EXPECT_GT(replaced, one);
    Ask(kA, R"(subscribepoll {"name":"p","targets":["/a/b"]})");
    EXPECT_EQ(Charged(), one) << "a poll replaced by a smaller one keeps the smaller charge";
    Ask(kB, R"(subscribe {"path":"/a/b","format":"fmt1"})");
    Ask(kB, R"(subscribe {"path":"/a/b","format":"fmt2"})");
    const std::size_t both = Charged();
    Ask(kB, R"(unsubscribe {"path":"/a/b","format":"fmt2"})");
    EXPECT_LT(Charged(), both);
    EXPECT_GT(Charged(), one);
    transport.Close(kB);
    EXPECT_EQ(Charged(), one);
}

TEST_F(BudgetChargesTest, CommandsWaitingForTheirTurnAreChargedUntilTheyGo) {
    LeaveRoom(1024 * 1024);
    const std::vector<std::string> row = {"row"};
    service.SendLogRow(kA, 1, 2, 0, row);
    EXPECT_EQ(Charged(), 0u) << "a command that goes at once waits nowhere";
    service.SendLogRow(kA, 2, 2, 0, row);
    const std::size_t one = Charged();
    EXPECT_GT(one, CommandQueue::kQueuedCommandBytes);
    service.SendLogRow(kA, 3, 2, 0, row);
    EXPECT_EQ(Charged(), 2 * one);
    service.ReplyArrived(kA);
    EXPECT_EQ(Charged(), one) << "the command that went gave its charge back";
    EXPECT_NE(transport.SentTo(kA).find("\"seqno\":\"2\""), std::string::npos);
    transport.Close(kA);
    EXPECT_EQ(Charged(), 0u) << "a closed connection's waiting commands give their charges back";
    // A queue the budget has no room for ends its connection rather than drop what waits.
    service.SendLogRow(kA, 1, 2, 0, row);
    LeaveRoom(10);
    {
        sturmetest::ConsoleLogCapture log(2);
        service.SendLogRow(kA, 2, 2, 0, row);
        EXPECT_NE(log.Text().find("Device memory budget full: closing a connection whose command queue has no room"),
                  std::string::npos)
            << log.Text();
    }
    EXPECT_EQ(transport.disconnected, std::vector<ConnectionHandle>{kA});
    EXPECT_EQ(Charged(), 0u);
}

TEST_F(BudgetChargesTest, APublicationWaitingForManyReadersIsOneCopy) {
    LeaveRoom(10 * 1024 * 1024);
    const std::vector<std::string> row = {"busy"};
    for (ConnectionHandle connection : {kA, kB}) {
        Ask(connection, R"(subscribe {"path":"/a/b"})");
        // A command awaiting its answer: the publication waits behind it.
        service.SendLogRow(connection, 1, 2, 0, row);
    }
    const std::size_t subscribed = Charged();
    const std::string value(100000, 'v');
    service.ValueChanged("/a/b", nullptr, value.c_str(), true);
    const std::size_t waiting = Charged() - subscribed;
    EXPECT_GT(waiting, value.size());
    EXPECT_LT(waiting, value.size() + 4 * CommandQueue::kQueuedCommandBytes) << "one copy for both readers";
    transport.sent.clear();
    for (ConnectionHandle connection : {kA, kB}) service.ReplyArrived(connection);
    const std::string publication = "publish {\"path\":\"/a\",\"value\":{\"b\":\"" + value + "\"}}\n";
    EXPECT_EQ(transport.SentTo(kA), publication);
    EXPECT_EQ(transport.SentTo(kB), publication);
    EXPECT_EQ(Charged(), subscribed);
}

TEST_F(BudgetChargesTest, APublicationWaitsForASubscriberWithinItsShareAndClosesOnePastIt) {
    LeaveRoom(10 * 1024 * 1024);
    ConnectionHandle const kC = reinterpret_cast<ConnectionHandle>(0x3000);
    const std::vector<ConnectionHandle> subscribers = {kA, kB, kC};
    std::vector<std::shared_ptr<DeviceBudget::Holder>> holders;
    for (ConnectionHandle connection : subscribers) {
        holders.push_back(DeviceBudget::Device().Enroll(connection, []() {}));
        Ask(connection, R"(subscribe [{"path":"/a/b"},{"path":"/Channel 1/Gain"}])");
    }
    // The first publication goes to each at once; only kA answers it. The next waits in
    // the queues of the two that never answered, and goes to kA at once.
    service.ValueChanged("/a/b", nullptr, "first", true);
    service.ReplyArrived(kA);
    service.ValueChanged("/a/b", nullptr, "second", true);
    // With no room left, another connection holding most of the budget, a publication
    // still waits for each subscriber within its share, past the limit: nobody is closed,
    // and kA gets it.
    ConnectionHandle const kHolder = reinterpret_cast<ConnectionHandle>(0x4000);
    holders.push_back(DeviceBudget::Device().Enroll(kHolder, []() {}));
    DeviceBudget::Charge held = DeviceBudget::Charge::Passing(DeviceBudget::Device(), holders.back());
    held.Settle(4 * 1024 * 1024);
    LeaveRoom(0);
    service.ValueChanged("/Channel 1/Gain", nullptr, "third", true);
    EXPECT_TRUE(transport.disconnected.empty());
    transport.sent.clear();
    service.ReplyArrived(kA);
    EXPECT_NE(transport.SentTo(kA).find("third"), std::string::npos) << transport.SentTo(kA);
    // kB holding most of what the budget holds besides, a publication that would take it
    // further past its share ends its connection, and no other.
    DeviceBudget::Charge output = DeviceBudget::Charge::Passing(DeviceBudget::Device(), holders[1]);
    output.Settle(6 * 1024 * 1024);
    LeaveRoom(0);
    const std::string value(1000, 'v');
    {
        sturmetest::ConsoleLogCapture log(2);
        service.ValueChanged("/a/b", nullptr, value.c_str(), true);
        EXPECT_NE(log.Text().find("Device memory budget full: closing a connection whose command queue has no room"),
                  std::string::npos)
            << log.Text();
    }
    EXPECT_EQ(transport.disconnected, std::vector<ConnectionHandle>{kB});
    output.Clear();
    held.Clear();
    for (ConnectionHandle connection : subscribers) {
        transport.Close(connection);
        service.ConnectionClosed(connection);
    }
    for (const auto& holder : holders) DeviceBudget::Device().Withdraw(*holder);
}

TEST_F(BudgetChargesTest, ALiveEventOrLogRowWaitingForManyReadersIsOneCopy) {
    LeaveRoom(10 * 1024 * 1024);
    const std::vector<std::string> busy = {"busy"};
    const std::string value(100000, 'v');
    const struct {
        const char* kind;
        std::string subscribe;
        std::function<void()> send;
        const char* word;  ///< of the line each reader gets
    } cases[] = {
        {"event", R"(subscribeevent {"path":"/e"})", [&]() { events.RaiseEvent("/e", value.c_str()); }, "event "},
        {"log row", R"(sublog {"mark":"0","priority":"0"})",
         [&]() { service.SendLogRow(7, 2, 0, 0, std::vector<std::string>{value}); }, "log "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        for (ConnectionHandle connection : {kA, kB}) {
            Ask(connection, c.subscribe);
            // A command awaiting its answer: what is sent now waits behind it.
            service.SendLogRow(connection, 1, 2, 0, busy);
        }
        const std::size_t subscribed = Charged();
        c.send();
        const std::size_t waiting = Charged() - subscribed;
        EXPECT_GT(waiting, value.size());
        EXPECT_LT(waiting, value.size() + 4 * CommandQueue::kQueuedCommandBytes) << "one copy for both readers";
        transport.sent.clear();
        for (ConnectionHandle connection : {kA, kB}) service.ReplyArrived(connection);
        for (ConnectionHandle connection : {kA, kB}) {
            const std::string sent = transport.SentTo(connection);
            EXPECT_EQ(sent.rfind(c.word, 0), 0u) << sent.substr(0, 60);
            EXPECT_NE(sent.find(value), std::string::npos) << "each reader gets the whole line";
            transport.Close(connection);
            service.ConnectionClosed(connection);
        }
        EXPECT_EQ(Charged(), 0u);
    }
}

TEST_F(BudgetChargesTest, AnUnfinishedLinePastTheBudgetIsReadToItsEndDroppedAndAnswered) {
    const std::string part = "set {\"/a/b\":\"" + std::string(20000, 'x');
    LeaveRoom(64 * 1024);
    transport.OfferOnce(kA, part);
    EXPECT_GE(Charged(), part.size()) << "the unfinished line is charged";
    transport.OfferOnce(kA, "\"}\n");
    EXPECT_EQ(Charged(), 0u) << "a complete line gives its charge back";
    transport.OfferOnce(kA, part);
    const std::size_t held = Charged();
    transport.sent.clear();
    {
        sturmetest::ConsoleLogCapture log(2);
        transport.OfferOnce(kB, part + std::string(60000, 'x'));
        EXPECT_EQ(Occurrences(log.Text(), "Device memory budget full: unfinished line dropped to its end"), 1u)
            << log.Text();
    }
    EXPECT_EQ(Charged(), held) << "the other connection's line stays; the dropped one's went at once";
    // The rest of the dropped line is read without being kept, then answered; the line
    // after it is served as usual.
    transport.OfferOnce(kB, std::string(500000, 'x'));
    EXPECT_EQ(Charged(), held);
    EXPECT_EQ(transport.SentTo(kB), "");
    EXPECT_EQ(Ask(kB, "\"}\nsubscribe {\"path\":\"/a/b\"}"),
              ErrorReply("Device memory budget exhausted.", "set") + "@subscribe {\"path\":\"/a\",\"value\":{\"b\":\"1\"}}\n");
    EXPECT_TRUE(transport.disconnected.empty());
    transport.Close(kA);
    transport.Close(kB);
    EXPECT_EQ(Charged(), 0u) << "a closed connection gives its line's charge back";
}

TEST_F(BudgetChargesTest, SendsOfTheStoredSyncDataShareOneCopy) {
    const std::vector<unsigned char> text(100000, 'z');
    LeaveRoom(10 * 1024 * 1024);
    ASSERT_TRUE(storage.PutSyncData("/", text, static_cast<unsigned>(text.size())));
    const std::size_t stored = Charged();
    EXPECT_EQ(stored, text.size());
    const std::string begin = R"(ParameterSync {"Direction":"Receive","State":"Begin","path":"/","Blocksize":"65536"})";
    for (ConnectionHandle connection : {kA, kB}) {
        ASSERT_EQ(Ask(connection, begin).rfind("@ParameterSync", 0), 0u);
    }
    IBlockDataTransferService::BlockDataStruct a, b;
    ASSERT_TRUE(send.GetTransferStats(kA, a));
    ASSERT_TRUE(send.GetTransferStats(kB, b));
    ASSERT_NE(a.storageText, nullptr);
    EXPECT_EQ(a.storageText.get(), b.storageText.get()) << "one copy for both sends";
    EXPECT_TRUE(a.data.empty());
    EXPECT_EQ(Charged(), stored) << "a send of the stored text holds no block of its own";
    a = b = IBlockDataTransferService::BlockDataStruct();
    // A new text while they send: the old one stays whole for them, charged until they end.
    const std::vector<unsigned char> other(1000, 'y');
    ASSERT_TRUE(storage.PutSyncData("/", other, static_cast<unsigned>(other.size())));
    EXPECT_EQ(Charged(), stored + other.size());
    transport.Close(kA);
    EXPECT_EQ(Charged(), stored + other.size());
    transport.Close(kB);
    EXPECT_EQ(Charged(), other.size()) << "the old text went with its last send";
    // A text the budget has no room for is not stored, and the old one stays.
    LeaveRoom(10);
    {
        sturmetest::ConsoleLogCapture log(2);
        EXPECT_FALSE(storage.PutSyncData("/", text, static_cast<unsigned>(text.size())));
        EXPECT_NE(log.Text().find("Device memory budget full: sync data not stored"), std::string::npos) << log.Text();
    }
    EXPECT_EQ(storage.SharedSyncData("/")->size(), other.size());
}

TEST_F(BudgetChargesTest, ReceivedSyncDataPastTheBudgetEndsItsTransfer) {
    LeaveRoom(1024 * 1024);
    const std::string begin =
        R"(ParameterSync {"Direction":"Send","State":"Begin","path":"/","Length":"9","Blocksize":"1024","Checksum":"3"})";
    ASSERT_EQ(Ask(kA, begin).rfind("@ParameterSync", 0), 0u);
    const std::size_t buffer = Charged();
    EXPECT_EQ(buffer, Tarvinox::BlockDataTransferService::kBlockBufferBytes);
    EXPECT_EQ(Ask(kA, R"(block {"blockno":"1","data":"QUJD"})"), "@block {\"blockno\":\"1\"}\n");
    EXPECT_EQ(Charged(), buffer + 3) << "the gathered bytes are charged";
    LeaveRoom(2);
    {
        sturmetest::ConsoleLogCapture log(2);
        EXPECT_EQ(Ask(kA, R"(block {"blockno":"2","data":"REVG"})"),
                  "@block {\"blockno\":\"2\",\"error\":\"Device memory budget exhausted.\"}\n");
        EXPECT_NE(log.Text().find("Device memory budget full: block refused (block 2)"), std::string::npos) << log.Text();
    }
    EXPECT_EQ(Charged(), 0u) << "the failed transfer gave back its buffer and its bytes";
    transport.Close(kA);
    // A completed one keeps its bytes charged until its end stores them.
    LeaveRoom(1024 * 1024);
    ASSERT_EQ(Ask(kA, begin).rfind("@ParameterSync", 0), 0u);
    Ask(kA, R"(block {"blockno":"1","data":"QUJD"})");
    Ask(kA, "block {}");
    EXPECT_EQ(Charged(), 3u);
    EXPECT_EQ(Ask(kA, R"(ParameterSync {"Direction":"Send","State":"End","path":"/","Length":"4","Checksum":"3"})")
                  .rfind("@ParameterSync", 0),
              0u);
    EXPECT_EQ(Charged(), 3u) << "only the stored text is left";
    // No room for the transfer's buffer: refused at its beginning.
    LeaveRoom(100);
    EXPECT_EQ(Ask(kB, begin), ErrorReply("Device memory budget exhausted.", begin));
    const std::string other = R"(ParameterSync {"Direction":"Receive","State":"Begin","path":"/"})";
    EXPECT_EQ(Ask(kB, other).rfind("@ParameterSync", 0), 0u) << "a send of the stored text needs no buffer";
}

TEST_F(BudgetChargesTest, ReceivedSyncDataHoldsWhatItIsCharged) {
#ifdef ZQ_ALLOCATION_COUNTS
    // A block's bytes must not be kept in more than they are charged for, however many
    // blocks come.
    LeaveRoom(10 * 1024 * 1024);
    const std::string begin =
        R"(ParameterSync {"Direction":"Send","State":"Begin","path":"/","Length":"200000","Blocksize":"3000","Checksum":"0"})";
    ASSERT_EQ(Ask(kA, begin).rfind("@ParameterSync", 0), 0u);
    const std::string text(4000, 'Q');  // 3000 bytes
    const auto block = [&](int number) {
        const std::string n = std::to_string(number);
        ASSERT_EQ(Ask(kA, R"(block {"blockno":")" + n + R"(","data":")" + text + "\"}"), "@block {\"blockno\":\"" + n + "\"}\n");
    };
    block(1);
    const std::size_t charged = Charged();
    const std::size_t held = __sanitizer_get_current_allocated_bytes();
    for (int number = 2; number <= 40; ++number) block(number);
    const std::size_t more = __sanitizer_get_current_allocated_bytes() - held;
    EXPECT_EQ(Charged() - charged, 39 * 3000u);
    // Beside the blocks: their list and the test's own records of the replies.
    EXPECT_LE(more, Charged() - charged + 16 * 1024) << "held beyond the charge";
#else
    GTEST_SKIP() << "needs the address sanitizer's allocator counts";
#endif
}

TEST_F(BudgetChargesTest, AFileTransferRefusedForTheBudgetSaysSo) {
    files.files["old.bin"] = {'X', 'Y', 'Z'};
    const std::string get = R"(getfile {"State":"Begin","path":"old.bin","blocksize":"1024"})";
    const struct {
        std::string line;
        std::string refusal;
    } cases[] = {
        {get, "@getfile {\"error\":\"Device memory budget exhausted.\"}\n"},
        {R"(putfile {"State":"Begin","path":"new.bin","length":"3","blocksize":"1024"})",
         "@putfile {\"error\":\"Device memory budget exhausted.\"}\n"},
    };
    LeaveRoom(100);
    for (const auto& c : cases) {
        EXPECT_EQ(Ask(kA, c.line), c.refusal);
        EXPECT_EQ(Charged(), 0u);
    }
    LeaveRoom(1024 * 1024);
    EXPECT_EQ(Ask(kA, get).rfind(R"(@getfile {"blocksize":"1024","length":"3"})", 0), 0u);
}

TEST_F(BudgetChargesTest, AFileTransferBufferIsChargedWhileItLasts) {
    LeaveRoom(100);
    unsigned blockSize = 1024;
    EXPECT_EQ(receive.SetupReceive(kA, &storage, "/", blockSize, 4, 3), IBlockDataTransferService::kNoRoom);
    EXPECT_EQ(Charged(), 0u);
    LeaveRoom(1024 * 1024);
    ASSERT_EQ(receive.SetupReceive(kA, &storage, "/", blockSize, 4, 3), IBlockDataTransferService::kSetUp);
    EXPECT_EQ(Charged(), Tarvinox::BlockDataTransferService::kBlockBufferBytes);
    EXPECT_TRUE(receive.EndReceive(kA));
    EXPECT_EQ(Charged(), 0u);
    ASSERT_EQ(receive.SetupReceive(kA, &storage, "/", blockSize, 4, 3), IBlockDataTransferService::kSetUp);
    transport.Close(kA);
    EXPECT_EQ(Charged(), 0u);
}

}  // namespace
