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
    std::shared_ptr<DeviceBudget::Holder> Enroll(std::string name) {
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

TEST(DeviceBudget, AFullBudgetClosesOnlyConnectionsWhoseOutputStoodStillForWhatTheyFree) {
    DeviceBudget budget(100, 20);
    BudgetHolders holders(budget);
    const auto lines = holders.Enroll("lines");
    holders.Pass(std::chrono::seconds(1));
    const auto unread = holders.Enroll("unread");
    const auto newcomer = holders.Enroll("newcomer");
    DeviceBudget::Charge line = DeviceBudget::Charge::Passing(budget, lines);
    DeviceBudget::Charge output = DeviceBudget::Charge::Passing(budget, unread);
    ASSERT_TRUE(line.Resize(50));
    ASSERT_TRUE(output.Resize(50));
    EXPECT_EQ(lines->Held(), 50u);
    // Its peer took 10 bytes: of equal holdings, the one whose peer took least goes first.
    unread->Sent(10);

    // Until what they hold stood still for seconds, a newcomer's reply is refused and
    // nobody is closed.
    DeviceBudget::Charge reply = DeviceBudget::Charge::Passing(budget, newcomer);
    EXPECT_EQ(reply.Room(), 0u);
    EXPECT_FALSE(reply.Resize(10));
    EXPECT_TRUE(holders.closed.empty());

    // Then the holder holding most is closed, and only it, and the reply goes in while its
    // memory comes back.
    holders.PassStill();
    EXPECT_TRUE(reply.Resize(10));
    EXPECT_EQ(holders.closed, std::vector<std::string>{"lines"});
    EXPECT_EQ(budget.Used(), 110u);
    EXPECT_TRUE(reply.Resize(46)) << "up to what the closing connection frees";
    EXPECT_EQ(holders.closed.size(), 1u);
    EXPECT_FALSE(line.Grow(1)) << "a connection being closed takes nothing more";

    // A charge that would not fit even with every other holder closed closes nobody.
    holders.Pass(std::chrono::seconds(1));
    EXPECT_EQ(budget.Room(true, newcomer.get()), 54u) << "what closing the other holder would free";
    EXPECT_FALSE(reply.Grow(55));
    EXPECT_EQ(holders.closed.size(), 1u);

    // Its memory back, something kept makes room the same way, never past its own limit.
    line.Clear();
    budget.Withdraw(*lines);
    DeviceBudget::Charge kept(budget);
    EXPECT_FALSE(kept.Resize(81));
    EXPECT_EQ(holders.closed.size(), 1u);
    EXPECT_TRUE(budget.HasRoom(5));
    EXPECT_EQ(holders.closed, (std::vector<std::string>{"lines", "unread"})) << "the newcomer holds less";
    EXPECT_EQ(budget.Used(), 96u) << "HasRoom counts nothing";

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

/// How a peer in a ranking trial holds and takes its output.
enum class Peer {
    NeverReader,   ///< asks, its system buffers take 16 KiB, and it reads nothing more
    LittleNeverReader,  ///< the same, of a 256 KiB answer
    StoppedHog,    ///< took 6 MiB, read nothing since a second before the trial, holds 4 MiB
    FloorReader,   ///< took 6 MiB, takes 20 KiB every 4 s of the 4 MiB it asks to hold
    ReaderNow,     ///< takes 100 kB/s of the 3 MiB it asks to hold
    SlowReader,    ///< takes 2 KiB/s of the 64 KiB it asks to hold
    PausedReader,  ///< asks 3 MiB, takes its first 512 KiB reply whole, reads the rest at 10 s
};

/// One peer of a trial: who, how, and when it comes (seconds into the trial; a peer that
/// never read comes again that long after it was closed, when `again`).
struct TrialPeer {
    std::string name;
    Peer peer;
    double comes = 0;
    double again = -1;
};

/// One trial at the budget's level: the peers fill a budget that, half a second after the
/// last of them came (2 s at the earliest), has 1 MiB left; from `asksFrom` a newcomer asks for an answer of 2 MiB every half second, and reads it
/// whole at once. Returns, in the order they were closed, the peers closed; `served` gets
/// the times of the newcomers answered and `refused` those refused.
std::vector<std::string> RankingTrial(const std::vector<TrialPeer>& peers, double asksFrom, std::vector<double>& served,
                                      std::vector<double>& refused) {
    constexpr std::size_t kK = 1024;
    constexpr std::size_t kM = 1024 * kK;
    DeviceBudget budget(1024 * kM, kM);
    BudgetHolders holders(budget);
    struct Running {
        const TrialPeer* trial;
        std::shared_ptr<DeviceBudget::Holder> holder;
        DeviceBudget::Charge charge;
        std::size_t asks = 0;  ///< what it asks to hold
    };
    std::vector<Running> running;
    const auto come = [&](const TrialPeer& trial) {
        Running peer{&trial, holders.Enroll(trial.name), DeviceBudget::Charge(budget)};
        peer.charge = DeviceBudget::Charge::Passing(budget, peer.holder);
        // What it asks for comes as answers of 512 KiB, each charged or refused.
        const auto hold = [&](std::size_t bytes) {
            peer.asks = bytes;
            while (peer.charge.Bytes() < bytes &&
                   peer.charge.Resize(std::min(bytes, peer.charge.Bytes() + 512 * kK))) {
            }
        };
        switch (trial.peer) {
            case Peer::NeverReader:
            case Peer::LittleNeverReader:
                hold(trial.peer == Peer::NeverReader ? 3 * kM + kM / 2 : 256 * kK);
                peer.holder->Began();
                peer.holder->Sent(16 * kK);
                break;
            case Peer::StoppedHog:
            case Peer::FloorReader:
                peer.holder->Sent(6 * kM);
                hold(4 * kM);
                break;
            case Peer::ReaderNow:
                hold(3 * kM);
                peer.holder->Began();
                break;
            case Peer::SlowReader:
                hold(64 * kK);
                peer.holder->Began();
                break;
            case Peer::PausedReader:
                hold(3 * kM);
                peer.holder->Began();
                peer.holder->Sent(512 * kK + 64 * kK);
                peer.charge.Resize(3 * kM - 576 * kK);
                break;
        }
        running.push_back(std::move(peer));
    };
    // Takes `bytes` of a peer's output and, when it keeps asking, asks that much again.
    const auto take = [](Running& peer, std::size_t bytes, bool asksAgain) {
        peer.holder->Sent(bytes);
        peer.charge.Resize(peer.charge.Bytes() - std::min(bytes, peer.charge.Bytes()));
        if (asksAgain) peer.charge.Resize(peer.asks);
    };
    // A hog stopped a second before the trial, the floor readers long before.
    for (const TrialPeer& trial : peers) {
        if (trial.peer == Peer::FloorReader) come(trial);
    }
    holders.Pass(std::chrono::seconds(19));
    for (const TrialPeer& trial : peers) {
        if (trial.peer == Peer::StoppedHog) come(trial);
    }
    holders.Pass(std::chrono::seconds(1));
    const auto start = holders.now;
    std::vector<std::pair<const TrialPeer*, double>> coming;
    double full = 2;
    for (const TrialPeer& trial : peers) {
        if (trial.peer == Peer::StoppedHog || trial.peer == Peer::FloorReader) continue;
        coming.emplace_back(&trial, trial.comes);
        full = std::max(full, trial.comes + 0.5);
    }
    bool limited = false;
    constexpr auto kTick = std::chrono::milliseconds(250);
    for (int tick = 0; tick <= 48; ++tick) {
        const double at = std::chrono::duration<double>(holders.now - start).count();
        for (auto& [trial, when] : coming) {
            if (when >= 0 && at >= when) {
                come(*trial);
                when = -1;
            }
        }
        if (!limited && at >= full) {
            budget.SetLimit(budget.Used() + kM);
            limited = true;
        }
        for (Running& peer : running) {
            if (!peer.holder || peer.holder->Held() == 0) continue;
            const bool second = tick % 4 == 0;
            switch (peer.trial->peer) {
                case Peer::ReaderNow:
                    take(peer, 25 * 1000, true);
                    break;
                case Peer::SlowReader:
                    if (second) take(peer, 2 * kK, true);
                    break;
                case Peer::FloorReader:
                    if (tick % 16 == 0) take(peer, 20 * kK, true);
                    break;
                case Peer::PausedReader:
                    if (at >= 10) take(peer, peer.charge.Bytes(), false);
                    break;
                default:
                    break;
            }
        }
        if (at >= asksFrom && tick % 2 == 0) {
            const auto newcomer = holders.Enroll("newcomer");
            DeviceBudget::Charge answer = DeviceBudget::Charge::Passing(budget, newcomer);
            if (answer.Resize(2 * kM)) {
                newcomer->Sent(2 * kM);
                served.push_back(at);
            } else {
                refused.push_back(at);
            }
            answer.Clear();
            budget.Withdraw(*newcomer);
        }
        // Closed peers give their memory back; one that never read comes again.
        for (Running& peer : running) {
            if (!peer.holder || std::find(holders.closed.begin(), holders.closed.end(), peer.trial->name) ==
                                    holders.closed.end()) {
                continue;
            }
            peer.charge.Clear();
            budget.Withdraw(*peer.holder);
            peer.holder.reset();
            if (peer.trial->again >= 0) coming.emplace_back(peer.trial, at + peer.trial->again);
        }
        running.erase(std::remove_if(running.begin(), running.end(), [](const Running& peer) { return !peer.holder; }),
                      running.end());
        holders.Pass(kTick);
    }
    for (Running& peer : running) {
        peer.charge.Clear();
        budget.Withdraw(*peer.holder);
    }
    return holders.closed;
}

TEST(DeviceBudget, ClosesPeersThatNeverReadThenThoseHoldingMostAndNeverOneReadingNow) {
    const auto many = [](const char* name, Peer peer, int count, double comes = 0, double again = -1) {
        std::vector<TrialPeer> peers;
        for (int i = 1; i <= count; ++i) {
            peers.push_back({name + std::string(" ") + std::to_string(i), peer, comes, again});
        }
        return peers;
    };
    const auto with = [](std::vector<TrialPeer> peers, const std::vector<TrialPeer>& more) {
        peers.insert(peers.end(), more.begin(), more.end());
        return peers;
    };
    const TrialPeer paused{"paused reader", Peer::PausedReader};
    const TrialPeer now{"reader now", Peer::ReaderNow};
    const TrialPeer slow{"slow reader", Peer::SlowReader};
    const struct {
        const char* row;
        std::vector<TrialPeer> peers;
        std::vector<std::string> kept;  ///< never closed
        double asksFrom;                ///< newcomers ask from then on
        double servedFrom;              ///< and each of them is answered from then on
    } rows[] = {
        // Newcomers ask only once the reader stood still: it is closable, and the order
        // alone keeps it.
        {"stopped hogs beside a reader that paused", with(many("hog", Peer::StoppedHog, 4), {paused}),
         {"paused reader"}, 5.5, 5.5},
        {"floor readers beside a reader that paused", with(many("floor reader", Peer::FloorReader, 4), {paused}),
         {"paused reader"}, 5.5, 5.5},
        {"a slow reader beside stopped hogs", with(many("hog", Peer::StoppedHog, 4), {slow}), {"slow reader"}, 5.5,
         5.5},
        // Peers that never read, coming 1.5 s after the reader paused, holding more or
        // less than it: the reader waits for them to become closable, and they go first.
        {"never-readers beside a reader that paused before them",
         with({paused}, many("never-reader", Peer::NeverReader, 4, 1.5)), {"paused reader"}, 2, 6.5},
        {"ten never-readers holding less, coming 3 s after a reader paused",
         with({paused}, many("never-reader", Peer::LittleNeverReader, 10, 3)), {"paused reader"}, 3.5, 8},
        {"never-readers coming again whenever closed, beside a reader that paused",
         with({paused}, many("never-reader", Peer::NeverReader, 4, 1.5, 1)), {"paused reader"}, 2, 6.5},
        {"a reader reading now beside a never-reader holding less",
         with({now}, many("never-reader", Peer::NeverReader, 1, 0)), {"reader now"}, 0.5, 5},
        {"everyone together",
         with(with(with(many("hog", Peer::StoppedHog, 2), many("floor reader", Peer::FloorReader, 2)),
                   many("never-reader", Peer::NeverReader, 2, 1.5)),
              {paused, now, slow}),
         {"paused reader", "reader now", "slow reader"}, 2, 6.5},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.row);
        std::vector<double> served;
        std::vector<double> refused;
        const std::vector<std::string> closed = RankingTrial(row.peers, row.asksFrom, served, refused);
        std::string names;
        for (const std::string& name : closed) names += name + "; ";
        for (const std::string& kept : row.kept) {
            EXPECT_EQ(std::count(closed.begin(), closed.end(), kept), 0) << kept << " closed among: " << names;
        }
        EXPECT_FALSE(closed.empty());
        EXPECT_FALSE(served.empty());
        for (double at : refused) EXPECT_LT(at, row.servedFrom) << "a newcomer refused at " << at << " s";
    }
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

TEST_F(BudgetChargesTest, APublicationMakesRoomFromSubscribersThatNeverAnsweredNotFromOneThatReads) {
    LeaveRoom(10 * 1024 * 1024);
    ConnectionHandle const kC = reinterpret_cast<ConnectionHandle>(0x3000);
    const std::vector<ConnectionHandle> subscribers = {kA, kB, kC};
    std::vector<ConnectionHandle> closed;
    std::vector<std::shared_ptr<DeviceBudget::Holder>> holders;
    for (ConnectionHandle connection : subscribers) {
        holders.push_back(
            DeviceBudget::Device().Enroll(connection, [&closed, connection]() { closed.push_back(connection); }));
        Ask(connection, R"(subscribe [{"path":"/a/b"},{"path":"/Channel 1/Gain"}])");
    }
    // The first publication goes to each at once; only kA answers it. The next waits in
    // the queues of the two that never answered, and goes to kA at once.
    service.ValueChanged("/a/b", nullptr, "first", true);
    service.ReplyArrived(kA);
    service.ValueChanged("/a/b", nullptr, "second", true);
    // With no room left, the next publication for kA closes those that never answered, just
    // subscribed as they are, rather than kA.
    LeaveRoom(0);
    service.ValueChanged("/Channel 1/Gain", nullptr, "third", true);
    EXPECT_EQ(std::count(closed.begin(), closed.end(), kA), 0);
    EXPECT_EQ(std::count(transport.disconnected.begin(), transport.disconnected.end(), kA), 0);
    EXPECT_TRUE(std::count(closed.begin(), closed.end(), kB) + std::count(closed.begin(), closed.end(), kC) > 0);
    transport.sent.clear();
    service.ReplyArrived(kA);
    EXPECT_NE(transport.SentTo(kA).find("third"), std::string::npos) << transport.SentTo(kA);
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
