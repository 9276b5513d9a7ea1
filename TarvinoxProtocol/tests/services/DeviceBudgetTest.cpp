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
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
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

/// Holders enrolled in one budget, each closed by name, on a clock the test moves.
class BudgetHolders {
public:
    explicit BudgetHolders(DeviceBudget& budget) : _budget(budget) {
        _budget.SetClock([this]() { return now; });
    }
    ~BudgetHolders() { _budget.SetClock(nullptr); }
    BudgetHolders(const BudgetHolders&) = delete;
    BudgetHolders& operator=(const BudgetHolders&) = delete;

    /// A new holder named `name`: it stands still from now on.
    std::shared_ptr<DeviceBudget::Holder> Enroll(const char* name) {
        const auto handle = reinterpret_cast<ConnectionHandle>(0x1000 * (++_count));
        return _budget.Enroll(handle, [this, name]() { closed.push_back(name); });
    }
    /// Moves the clock on.
    void Pass(std::chrono::milliseconds time) { now += time; }
    /// Past the time after which a holder that stood still may be closed.
    void PassStill() { Pass(DeviceBudget::kStillBeforeClosing); }

    std::vector<std::string> closed;
    DeviceBudget::Clock::time_point now = DeviceBudget::Clock::time_point(std::chrono::hours(1));

private:
    DeviceBudget& _budget;
    std::size_t _count = 0;
};

TEST(DeviceBudget, AFullBudgetClosesTheConnectionsWhoseOutputStoodStillLongest) {
    DeviceBudget budget(100, 20);
    BudgetHolders holders(budget);
    const auto lines = holders.Enroll("lines");
    holders.Pass(std::chrono::seconds(1));
    const auto unread = holders.Enroll("unread");
    const auto newcomer = holders.Enroll("newcomer");
    DeviceBudget::Charge line = DeviceBudget::Charge::Passing(budget, lines);
    DeviceBudget::Charge output = DeviceBudget::Charge::Passing(budget, unread);
    ASSERT_TRUE(line.Resize(30));
    ASSERT_TRUE(output.Resize(70));
    EXPECT_EQ(lines->Held(), 30u);
    // Its peer took 40 bytes before: each holds 30 that its peer never moved, and the one
    // that stood still longest goes first.
    unread->Sent(40);
    EXPECT_EQ(unread->Unmoved(), 30u);

    // Until what they hold stood still for seconds, a newcomer's reply is refused and
    // nobody is closed.
    DeviceBudget::Charge reply = DeviceBudget::Charge::Passing(budget, newcomer);
    EXPECT_EQ(reply.Room(), 0u);
    EXPECT_FALSE(reply.Resize(10));
    EXPECT_TRUE(holders.closed.empty());

    // Then the holder that stood still longest is closed, however little it holds, and
    // the reply goes in while its memory comes back.
    holders.PassStill();
    EXPECT_TRUE(reply.Resize(10));
    EXPECT_EQ(holders.closed, std::vector<std::string>{"lines"});
    EXPECT_EQ(budget.Used(), 110u);
    EXPECT_TRUE(reply.Resize(30)) << "up to what the closing connection frees";
    EXPECT_EQ(holders.closed.size(), 1u);
    EXPECT_FALSE(line.Grow(1)) << "a connection being closed takes nothing more";

    // A charge that would not fit even with every other holder closed closes nobody.
    holders.Pass(std::chrono::seconds(1));
    EXPECT_EQ(budget.Room(true, newcomer.get()), 70u) << "what closing the other holder would free";
    EXPECT_FALSE(reply.Grow(71));
    EXPECT_EQ(holders.closed.size(), 1u);

    // Its memory back, something kept makes room the same way, never past its own limit.
    line.Clear();
    budget.Withdraw(*lines);
    DeviceBudget::Charge kept(budget);
    EXPECT_FALSE(kept.Resize(81));
    EXPECT_EQ(holders.closed.size(), 1u);
    EXPECT_TRUE(budget.HasRoom(5));
    EXPECT_EQ(holders.closed, (std::vector<std::string>{"lines", "unread"}));
    EXPECT_EQ(budget.Used(), 100u) << "HasRoom counts nothing";

    // Without a holder left to close, a full budget refuses.
    reply.Clear();
    output.Clear();
    budget.Withdraw(*newcomer);
    budget.Withdraw(*unread);
    EXPECT_TRUE(kept.Resize(80));
    DeviceBudget::Charge passing = DeviceBudget::Charge::Passing(budget);
    EXPECT_TRUE(passing.Resize(20));
    EXPECT_FALSE(passing.Grow(1));
    EXPECT_FALSE(budget.HasRoom(1));
    EXPECT_EQ(holders.closed.size(), 2u);
}

TEST(DeviceBudget, RoomIsWhatTheChargeTakes) {
    // Holders of equal shares fill the budget; whatever a newcomer, or a holder asking for
    // more, is told there is room for, the charge takes, and not a byte more: before the
    // holders stood still long enough to be closed, and after.
    const std::size_t holdings[][3] = {{50, 50, 0}, {40, 40, 20}, {100, 0, 0}, {30, 30, 30}};
    for (const auto& held : holdings) {
        for (const bool still : {false, true}) {
            for (std::size_t asker = 0; asker < 4; ++asker) {
                for (const std::size_t extra : {std::size_t{0}, std::size_t{1}}) {
                    DeviceBudget budget(100, 20);
                    BudgetHolders holders(budget);
                    std::vector<std::shared_ptr<DeviceBudget::Holder>> enrolled;
                    std::vector<DeviceBudget::Charge> charges;
                    for (std::size_t bytes : held) {
                        enrolled.push_back(holders.Enroll("holder"));
                        charges.push_back(DeviceBudget::Charge::Passing(budget, enrolled.back()));
                        ASSERT_TRUE(charges.back().Resize(bytes));
                    }
                    enrolled.push_back(holders.Enroll("newcomer"));
                    charges.push_back(DeviceBudget::Charge::Passing(budget, enrolled.back()));
                    if (still) holders.PassStill();
                    SCOPED_TRACE("holdings " + std::to_string(held[0]) + "/" + std::to_string(held[1]) + "/" +
                                 std::to_string(held[2]) + ", asker " + std::to_string(asker) +
                                 (still ? ", stood still" : ", fresh"));
                    const std::size_t room = charges[asker].Room();
                    if (!still) { EXPECT_EQ(room, 100 - held[0] - held[1] - held[2]); }
                    EXPECT_EQ(charges[asker].Grow(room + extra), extra == 0) << room << " + " << extra;
                    if (extra == 1) { EXPECT_TRUE(holders.closed.empty()) << "nobody is closed for a refused charge"; }
                }
            }
        }
    }
}

TEST(DeviceBudget, RoomEnoughWithoutClosingIsToldWithoutTheHolders) {
    DeviceBudget budget(100, 20);
    BudgetHolders holders(budget);
    const auto still = holders.Enroll("still");
    const auto newcomer = holders.Enroll("newcomer");
    DeviceBudget::Charge held = DeviceBudget::Charge::Passing(budget, still);
    ASSERT_TRUE(held.Resize(50));
    holders.PassStill();
    // The limit alone leaves 50: enough for 40, and that is the answer.
    EXPECT_EQ(budget.Room(true, newcomer.get(), 40), 50u);
    EXPECT_EQ(budget.Room(true, newcomer.get(), 50), 50u);
    // For more, what closing the holder that stood still would free counts too.
    EXPECT_EQ(budget.Room(true, newcomer.get(), 51), 100u);
    EXPECT_EQ(budget.Room(true, newcomer.get()), 100u);
    // Something kept is held to its own limit (80) either way.
    EXPECT_EQ(budget.Room(false, nullptr, 10), 50u);
    EXPECT_EQ(budget.Room(false, nullptr), 80u);
    EXPECT_TRUE(holders.closed.empty());
}

TEST(DeviceBudget, AHolderThatMovesIsNeverClosedWhenEverTheAskerMoved) {
    constexpr std::size_t kK = 1024;
    DeviceBudget budget(100 * kK, 20 * kK);
    BudgetHolders holders(budget);
    const auto reader = holders.Enroll("reader");
    const auto trickle = holders.Enroll("trickle reader");
    const auto sender = holders.Enroll("line sender");
    const auto nonReader = holders.Enroll("non-reader");
    DeviceBudget::Charge r = DeviceBudget::Charge::Passing(budget, reader);
    DeviceBudget::Charge t = DeviceBudget::Charge::Passing(budget, trickle);
    DeviceBudget::Charge l = DeviceBudget::Charge::Inbound(budget, sender);
    DeviceBudget::Charge n = DeviceBudget::Charge::Passing(budget, nonReader);
    ASSERT_TRUE(r.Resize(40 * kK));
    ASSERT_TRUE(t.Resize(20 * kK));
    ASSERT_TRUE(n.Resize(20 * kK));
    // For a minute the reader's output moves a quarter of what counts at a time; the
    // trickle reader's moves by a few bytes now and then; the line sender sends a new line
    // every four seconds. Each second a newcomer asks (its last move is later than every
    // holder's): it may close only the non-reader and the trickle reader, once they stood
    // still for seconds, and is refused before.
    for (int second = 0; second < 60; ++second) {
        holders.Pass(std::chrono::seconds(1));
        for (int i = 0; i < 4; ++i) reader->Sent(DeviceBudget::kMovingBytes / 4);
        trickle->Sent(3);
        if (second % 4 == 0) {
            l.Clear();
            ASSERT_TRUE(l.Resize(20 * kK)) << "second " << second;
            sender->Received(20 * kK);
        }
        const auto newcomer = holders.Enroll("newcomer");
        DeviceBudget::Charge answer = DeviceBudget::Charge::Passing(budget, newcomer);
        const bool closable = second + 1 >= DeviceBudget::kStillBeforeClosing.count();
        EXPECT_EQ(answer.Resize(25 * kK), closable) << "second " << second;
        if (!holders.closed.empty() && t.Bytes() > 0) {
            // Their memory comes back once they are closed.
            t.Clear();
            n.Clear();
            budget.Withdraw(*trickle);
            budget.Withdraw(*nonReader);
        }
        answer.Clear();
        budget.Withdraw(*newcomer);
    }
    // The non-reader holds a few bytes more that its peer never took.
    EXPECT_EQ(holders.closed, (std::vector<std::string>{"non-reader", "trickle reader"}));
}

TEST(DeviceBudget, MovementIsWhatThePeerMovedNeverWhatWasReserved) {
    constexpr std::size_t kK = 1024;
    DeviceBudget budget(100 * kK, 20 * kK);
    BudgetHolders holders(budget);
    // A peer whose unfinished line is given a line's room (32 KiB) again and again while it
    // sends 3 bytes every 4 s; a peer that never reads its output and sends 20 KiB every
    // 4 s; a peer sending a long line at that pace.
    const auto trickle = holders.Enroll("3 bytes every 4 s");
    const auto nonReader = holders.Enroll("non-reader sending");
    const auto sender = holders.Enroll("line sender");
    DeviceBudget::Charge t = DeviceBudget::Charge::Inbound(budget, trickle);
    DeviceBudget::Charge n = DeviceBudget::Charge::Passing(budget, nonReader);
    DeviceBudget::Charge l = DeviceBudget::Charge::Inbound(budget, sender);
    ASSERT_TRUE(n.Resize(30 * kK));
    nonReader->Began();
    ASSERT_TRUE(l.Resize(20 * kK));
    for (int second = 0; second < 12; ++second) {
        if (second % 4 == 0) {
            t.Clear();
            ASSERT_TRUE(t.Resize(32 * kK));
            trickle->Received(3);
            nonReader->Received(20 * kK);
            sender->Received(20 * kK);
        }
        // Each second a newcomer asks for what only closing the first two makes room for.
        const auto newcomer = holders.Enroll("newcomer");
        DeviceBudget::Charge answer = DeviceBudget::Charge::Passing(budget, newcomer);
        const bool closable = second >= DeviceBudget::kStillBeforeClosing.count();
        EXPECT_EQ(answer.Resize(60 * kK), closable) << "second " << second;
        answer.Clear();
        budget.Withdraw(*newcomer);
        if (closable) break;
        holders.Pass(std::chrono::seconds(1));
    }
    EXPECT_EQ(holders.closed, (std::vector<std::string>{"3 bytes every 4 s", "non-reader sending"}));
}

TEST(DeviceBudget, ThoseHoldingMostThatTheirPeerNeverMovedGoBeforeAReaderThatPaused) {
    constexpr std::size_t kK = 1024;
    DeviceBudget budget(100 * kK, 20 * kK);
    BudgetHolders holders(budget);
    // A reader takes 20 KiB of its 50 KiB and pauses; 1.5 s later two peers that never
    // read come with 20 KiB each; a newcomer asks for 20 KiB every half second.
    const auto reader = holders.Enroll("reader");
    DeviceBudget::Charge r = DeviceBudget::Charge::Passing(budget, reader);
    ASSERT_TRUE(r.Resize(50 * kK));
    reader->Began();
    reader->Sent(20 * kK);
    r.Resize(30 * kK);
    holders.Pass(std::chrono::milliseconds(1500));
    const auto first = holders.Enroll("first non-reader");
    const auto second = holders.Enroll("second non-reader");
    DeviceBudget::Charge a = DeviceBudget::Charge::Passing(budget, first);
    DeviceBudget::Charge b = DeviceBudget::Charge::Passing(budget, second);
    ASSERT_TRUE(a.Resize(30 * kK));
    ASSERT_TRUE(b.Resize(30 * kK));
    const auto newcomer = holders.Enroll("newcomer");
    DeviceBudget::Charge answer = DeviceBudget::Charge::Passing(budget, newcomer);
    // The reader stood still 5 s first, but waits behind the peers holding more that never
    // moved until they may be closed: then they go, the reader stays.
    for (int half = 0; half < 20 && holders.closed.empty(); ++half) {
        holders.Pass(std::chrono::milliseconds(500));
        const bool nonReadersStill = holders.now - DeviceBudget::Clock::time_point(std::chrono::hours(1)) >=
                                     std::chrono::milliseconds(1500) + DeviceBudget::kStillBeforeClosing;
        EXPECT_EQ(answer.Resize(20 * kK), nonReadersStill) << "half second " << half;
    }
    EXPECT_EQ(holders.closed, std::vector<std::string>{"first non-reader"});
    answer.Clear();
    a.Clear();
    budget.Withdraw(*first);

    // A reader that stood still kLongStill waits no longer behind a peer not closable yet.
    b.Clear();
    budget.Withdraw(*second);
    holders.Pass(DeviceBudget::kLongStill);
    const auto third = holders.Enroll("third non-reader");
    DeviceBudget::Charge c = DeviceBudget::Charge::Passing(budget, third);
    ASSERT_TRUE(c.Resize(60 * kK));
    EXPECT_TRUE(answer.Resize(20 * kK));
    EXPECT_EQ(holders.closed, (std::vector<std::string>{"first non-reader", "reader"}));
    budget.Withdraw(*newcomer);
}

TEST(DeviceBudget, APeerThatReadRanksAfterEveryPeerThatNeverReadWhateverTheyHold) {
    constexpr std::size_t kK = 1024;
    DeviceBudget budget(400 * kK, 20 * kK);
    BudgetHolders holders(budget);
    // A reader took 60 KiB of its output and holds 100 KiB more, then pauses; later come ten
    // peers that never read, holding 30 KiB each, of which the system's buffers took a
    // few: each holds less that its peer never moved than the reader.
    const auto reader = holders.Enroll("reader");
    DeviceBudget::Charge r = DeviceBudget::Charge::Passing(budget, reader);
    ASSERT_TRUE(r.Resize(100 * kK));
    reader->Began();
    reader->Sent(60 * kK);
    holders.PassStill();
    std::vector<std::shared_ptr<DeviceBudget::Holder>> nonReaders;
    std::vector<DeviceBudget::Charge> held;
    for (int i = 0; i < 10; ++i) {
        nonReaders.push_back(holders.Enroll("non-reader"));
        held.push_back(DeviceBudget::Charge::Passing(budget, nonReaders.back()));
        ASSERT_TRUE(held.back().Resize(30 * kK));
        nonReaders.back()->Began();
        nonReaders.back()->Sent(4 * kK + static_cast<std::size_t>(i) * kK);
    }
    EXPECT_GT(reader->Unmoved(), nonReaders.back()->Unmoved());
    const auto newcomer = holders.Enroll("newcomer");
    DeviceBudget::Charge answer = DeviceBudget::Charge::Passing(budget, newcomer);
    // The reader stood still first, but waits for the peers that never read.
    EXPECT_FALSE(answer.Resize(30 * kK));
    EXPECT_TRUE(holders.closed.empty());
    // Once they stood still too, they all give way before it.
    holders.PassStill();
    EXPECT_TRUE(answer.Resize(300 * kK));
    EXPECT_EQ(holders.closed, std::vector<std::string>(10, "non-reader"));
    for (DeviceBudget::Charge& charge : held) charge.Clear();
    // The reader only when nobody else is left (the newcomer read its answer).
    newcomer->Sent(300 * kK);
    answer.Clear();
    EXPECT_TRUE(answer.Resize(350 * kK));
    std::vector<std::string> expected(10, "non-reader");
    expected.push_back("reader");
    EXPECT_EQ(holders.closed, expected);
    answer.Clear();
    r.Clear();
    for (const auto& holder : nonReaders) budget.Withdraw(*holder);
    budget.Withdraw(*newcomer);
    budget.Withdraw(*reader);
}

TEST(DeviceBudget, AStillHolderWaitsBehindNoPeerThatReadsMore) {
    constexpr std::size_t kK = 1024;
    DeviceBudget budget(200 * kK, 20 * kK);
    BudgetHolders holders(budget);
    // A peer that never reads holds 30 KiB; a reader beside it holds 150 KiB and reads 4
    // KiB every half second, as its answers are made anew at that pace.
    const auto holder = holders.Enroll("non-reader");
    DeviceBudget::Charge h = DeviceBudget::Charge::Passing(budget, holder);
    ASSERT_TRUE(h.Resize(30 * kK));
    holder->Began();
    const auto reader = holders.Enroll("reader");
    DeviceBudget::Charge r = DeviceBudget::Charge::Passing(budget, reader);
    ASSERT_TRUE(r.Resize(150 * kK));
    reader->Began();
    const auto newcomer = holders.Enroll("newcomer");
    DeviceBudget::Charge answer = DeviceBudget::Charge::Passing(budget, newcomer);
    // The reader holds more than the non-reader, but reads: once the non-reader stood
    // still, it gives way to the newcomer at once.
    for (int half = 0; half < 12 && holders.closed.empty(); ++half) {
        holders.Pass(std::chrono::milliseconds(500));
        reader->Sent(4 * kK);
        const bool holderStill = holders.now - DeviceBudget::Clock::time_point(std::chrono::hours(1)) >=
                                 DeviceBudget::kStillBeforeClosing;
        EXPECT_EQ(answer.Resize(40 * kK), holderStill) << "half second " << half;
    }
    EXPECT_EQ(holders.closed, std::vector<std::string>{"non-reader"});
    budget.Withdraw(*holder);
    budget.Withdraw(*newcomer);
}

TEST(DeviceBudget, PeersHoldingMegabytesAtATrickleGoBeforeAReaderThatTookItsRepliesAndPaused) {
    constexpr std::size_t kK = 1024;
    constexpr std::size_t kM = 1024 * kK;
    DeviceBudget budget(20 * kM, kM);
    BudgetHolders holders(budget);
    // Four peers took 6 MiB of their output, then take 20 KiB every 4 s of the 4 MiB they
    // hold; 20 s later a reader asks for more, takes a reply of 512 KiB whole and pauses
    // with 2.5 MiB waiting for it; newcomers then ask for 2 MiB each every second.
    std::vector<std::shared_ptr<DeviceBudget::Holder>> trickling;
    std::vector<DeviceBudget::Charge> held;
    for (int i = 0; i < 4; ++i) {
        trickling.push_back(holders.Enroll("trickling"));
        held.push_back(DeviceBudget::Charge::Passing(budget, trickling.back()));
        ASSERT_TRUE(held.back().Resize(4 * kM));
        trickling.back()->Began();
        trickling.back()->Sent(6 * kM);
    }
    const auto trickle = [&]() {
        for (const auto& holder : trickling) holder->Sent(20 * kK);
    };
    for (int second = 1; second <= 20; ++second) {
        holders.Pass(std::chrono::seconds(1));
        if (second % 4 == 0) trickle();
    }
    const auto reader = holders.Enroll("reader");
    DeviceBudget::Charge r = DeviceBudget::Charge::Passing(budget, reader);
    ASSERT_TRUE(r.Resize(3 * kM));
    reader->Began();
    holders.Pass(std::chrono::milliseconds(500));
    reader->Sent(512 * kK);
    r.Resize(3 * kM - 512 * kK);
    std::vector<std::shared_ptr<DeviceBudget::Holder>> newcomers;
    int answered = 0;
    for (int second = 21; second <= 40; ++second) {
        holders.Pass(std::chrono::seconds(1));
        if (second % 4 == 0) trickle();
        newcomers.push_back(holders.Enroll("newcomer"));
        DeviceBudget::Charge answer = DeviceBudget::Charge::Passing(budget, newcomers.back());
        // The newcomer reads its answer whole at once.
        if (answer.Resize(2 * kM)) {
            ++answered;
            newcomers.back()->Sent(2 * kM);
        }
        // Closed connections give their memory back.
        for (std::size_t i = 0; i < trickling.size(); ++i) {
            if (std::count(holders.closed.begin(), holders.closed.end(), "trickling") > static_cast<long>(i)) {
                held[i].Clear();
            }
        }
    }
    EXPECT_EQ(std::count(holders.closed.begin(), holders.closed.end(), "reader"), 0) << "the reader keeps its connection";
    EXPECT_GE(std::count(holders.closed.begin(), holders.closed.end(), "trickling"), 1);
    // Shut out no longer than the reader's standing still takes to count, once.
    EXPECT_GE(answered, 20 - static_cast<int>(DeviceBudget::kStillBeforeClosing.count()));
    r.Clear();
    for (DeviceBudget::Charge& charge : held) charge.Clear();
    for (const auto& holder : trickling) budget.Withdraw(*holder);
    for (const auto& holder : newcomers) budget.Withdraw(*holder);
    budget.Withdraw(*reader);
}

TEST(DeviceBudget, ACopySharedWithConnectionsThatStayFreesNothing) {
    DeviceBudget& device = DeviceBudget::Device();
    const std::size_t limit = device.Limit();
    BudgetHolders holders(device);
    const auto stalledA = holders.Enroll("stalled subscriber a");
    const auto stalledB = holders.Enroll("stalled subscriber b");
    const auto unread = holders.Enroll("unread");
    const auto reader = holders.Enroll("slow subscriber");
    const auto newcomer = holders.Enroll("newcomer");
    {
        const Tarvinox::SharedBytesPtr publication = Tarvinox::MakeSharedBytes(std::vector<uint8_t>(60, 'p'));
        ASSERT_TRUE(publication->Charge(stalledA.get()));
        for (const auto& holder : {stalledA, stalledB, reader}) holder->HoldShared(*publication);
        DeviceBudget::Charge u = DeviceBudget::Charge::Passing(device, unread);
        ASSERT_TRUE(u.Resize(40));
        holders.PassStill();
        reader->Began();
        device.SetLimit(device.Used());
        EXPECT_EQ(stalledA->Held(), 60u) << "each holder holds the copy whole";

        // The stalled subscribers stood still, but closing them frees nothing while the
        // slow subscriber keeps the copy: the connection whose own output waits is closed.
        DeviceBudget::Charge n = DeviceBudget::Charge::Passing(device, newcomer);
        EXPECT_EQ(n.Room(), 40u) << "the copy is freed only with its last holder";
        EXPECT_TRUE(n.Resize(30));
        EXPECT_EQ(holders.closed, std::vector<std::string>{"unread"});
        n.Clear();
        // Once the slow subscriber stood still too, every subscriber goes, and the copy with them.
        holders.PassStill();
        const auto second = holders.Enroll("second newcomer");
        DeviceBudget::Charge m = DeviceBudget::Charge::Passing(device, second);
        EXPECT_EQ(m.Room(), 100u) << "the copy counts once, for its last holder";
        EXPECT_TRUE(m.Resize(100));
        EXPECT_EQ(holders.closed, (std::vector<std::string>{"unread", "stalled subscriber a", "stalled subscriber b",
                                                             "slow subscriber"}));
        device.Withdraw(*second);
        for (const auto& holder : {stalledA, stalledB, reader}) holder->LetShared(*publication);
        EXPECT_EQ(publication->Holds(), 0u);
    }
    for (const auto& holder : {stalledA, stalledB, unread, reader, newcomer}) device.Withdraw(*holder);
    device.SetLimit(limit);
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
