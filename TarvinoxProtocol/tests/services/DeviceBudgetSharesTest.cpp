// How the device's budget shares what passes through among the connections: what one may
// take at once, its share when the budget is full, and whom the budget closes for room, on
// a clock the tests move.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "BudgetHolders.h"
#include "DeviceBudget.h"
#include "ShareLevel.h"
#include "SharedBytes.h"

namespace {

using servicestest::BudgetHolders;
using Tarvinox::DeviceBudget;
using namespace std::chrono_literals;

constexpr std::size_t kK = 1024;
constexpr std::size_t kM = 1024 * kK;

TEST(ShareLevel, DividesWhatIsLeftEvenlyAmongThoseHoldingMore) {
    const struct {
        std::vector<std::size_t> held;
        std::size_t capacity;
        std::size_t level;
    } cases[] = {
        {{}, 100, 100},             // alone, all of it
        {{50, 50}, 100, 33},        // three equal shares
        {{10, 60}, 100, 45},        // the small one keeps its 10; the rest divided by two
        {{60, 10}, 100, 45},        // whatever the order
        {{1, 1, 1, 1, 1}, 100, 95}, // many small ones shrink nobody's share much
        {{200, 200}, 90, 30},       // holding more than all: everyone at the same level
        {{0, 0}, 0, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Tarvinox::ShareLevel(c.held, c.capacity), c.level) << c.held.size() << " holders of " << c.capacity;
    }
}

/// Three holders of 30 each, fresh, and a newcomer, in a budget of 100.
class BudgetSharesTest : public testing::Test {
protected:
    void SetUp() override {
        for (const char* name : {"hog 1", "hog 2", "hog 3"}) {
            hogs.push_back(holders.Enroll(name));
            charges.push_back(DeviceBudget::Charge::Passing(budget, hogs.back()));
            charges.back().Settle(30);
        }
    }

    DeviceBudget budget{100, 0};
    BudgetHolders holders{budget};
    std::vector<std::shared_ptr<DeviceBudget::Holder>> hogs;
    std::vector<DeviceBudget::Charge> charges;
    std::shared_ptr<DeviceBudget::Holder> newcomer = holders.Enroll("newcomer");
    DeviceBudget::Charge asked = DeviceBudget::Charge::Passing(budget, newcomer);
};

TEST_F(BudgetSharesTest, ARequestPastItsShareIsRefusedAndClosesNobody) {
    // Its share is a fourth of the budget: 25. Within it, nobody may be closed yet (they
    // did not stand still long enough); past it, nobody ever is for it.
    EXPECT_EQ(asked.Room(), 10u) << "what the limit leaves";
    EXPECT_FALSE(asked.Resize(20));
    holders.Pass(DeviceBudget::kStillBeforeClosing - 1s);
    EXPECT_FALSE(asked.Resize(20));
    EXPECT_TRUE(holders.closed.empty());
    holders.Pass(1s);
    EXPECT_FALSE(asked.Resize(101)) << "more than the whole budget";
    EXPECT_TRUE(holders.closed.empty());
    // A hog asking for more is refused: beside the others it holds its share already, and
    // none of them holds more.
    EXPECT_FALSE(charges[0].Grow(11));
    EXPECT_TRUE(holders.closed.empty());
}

TEST_F(BudgetSharesTest, HoldersPastTheirShareThatTookNothingAreClosedHoldingMostFirstAsFewAsMakeRoom) {
    charges[2].Settle(35);
    holders.PassStill();
    // Each holds more than a fourth and stood still: the newcomer may take what closing them
    // all makes, and the one holding most gives way for what it asks.
    EXPECT_EQ(asked.Room(), 100u);
    EXPECT_TRUE(asked.Resize(25));
    EXPECT_EQ(holders.closed, std::vector<std::string>{"hog 3"});
    EXPECT_EQ(budget.Used(), 120u) << "past the limit while its memory comes back";
    EXPECT_FALSE(charges[2].Grow(1)) << "a connection being closed takes nothing more";
    // Its memory back, the ones left are within their shares beside the newcomer: a third
    // each. They stay, and the newcomer gets no more than the limit leaves.
    charges[2].Clear();
    budget.Withdraw(*hogs[2]);
    holders.PassStill();
    EXPECT_EQ(asked.Room(), 15u) << "what the limit leaves";
    EXPECT_FALSE(asked.Grow(16));
    EXPECT_EQ(holders.closed.size(), 1u);
}

TEST_F(BudgetSharesTest, AHolderWithinItsShareIsNeverClosedWhateverItPaused) {
    // The newcomer holds 5 and never moves again; the hogs go once they stood still.
    asked.Settle(5);
    for (int minute = 0; minute < 10; ++minute) {
        holders.Pass(60s);
        const auto asking = holders.Enroll("asking " + std::to_string(minute));
        DeviceBudget::Charge more = DeviceBudget::Charge::Passing(budget, asking);
        more.Resize(20);
        for (std::size_t i = 0; i < hogs.size(); ++i) {
            if (std::count(holders.closed.begin(), holders.closed.end(), "hog " + std::to_string(i + 1)) > 0) {
                charges[i].Clear();
                budget.Withdraw(*hogs[i]);
            }
        }
        more.Clear();
        budget.Withdraw(*asking);
    }
    EXPECT_EQ(std::count(holders.closed.begin(), holders.closed.end(), "newcomer"), 0);
    EXPECT_FALSE(holders.closed.empty()) << "the hogs went";
}

TEST(DeviceBudget, OnlyWhatThePeerTookOrSentMovesItsClock) {
    // A holder of 256 KiB, of output or of an unfinished line, after 30 s of what its peer
    // does: whether it stands still.
    enum class Holding { kOutput, kLine };
    const struct {
        const char* peer;
        Holding holding;
        std::function<void(DeviceBudget::Holder&, int second)> each;  ///< what happens each second
        bool still;
    } cases[] = {
        {"takes nothing", Holding::kOutput, [](DeviceBudget::Holder&, int) {}, true},
        {"takes a sixteenth of what it holds every 11 s", Holding::kOutput,
         [](DeviceBudget::Holder& holder, int second) {
             if (second % 11 == 10) holder.Took(16 * kK);
         },
         false},
        {"takes 2 KiB a second", Holding::kOutput,
         [](DeviceBudget::Holder& holder, int) { holder.Took(2 * kK); }, false},
        {"takes a few bytes a second", Holding::kOutput, [](DeviceBudget::Holder& holder, int) { holder.Took(3); },
         true},
        {"answers blindly, taking nothing", Holding::kOutput,
         [](DeviceBudget::Holder& holder, int) { holder.Received(64 * kK); }, true},
        {"sends its line on at 4 KiB a second", Holding::kLine,
         [](DeviceBudget::Holder& holder, int) { holder.Received(4 * kK); }, false},
        {"sends 3 bytes of its line every 4 s", Holding::kLine,
         [](DeviceBudget::Holder& holder, int second) {
             if (second % 4 == 0) holder.Received(3);
         },
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.peer);
        DeviceBudget budget(4 * kM, 0);
        BudgetHolders holders(budget);
        const auto peer = holders.Enroll("peer");
        DeviceBudget::Charge held = c.holding == Holding::kLine ? DeviceBudget::Charge::Inbound(budget, peer)
                                                                : DeviceBudget::Charge::Passing(budget, peer);
        held.Settle(256 * kK);
        for (int second = 0; second < 30; ++second) {
            holders.Pass(1s);
            c.each(*peer, second);
        }
        EXPECT_EQ(peer->StandsStill(holders.now), c.still);
    }
}

TEST(DeviceBudget, AConnectionBeginsToStandStillWhenItBeginsToHold) {
    DeviceBudget budget(100, 0);
    BudgetHolders holders(budget);
    const auto peer = holders.Enroll("peer");
    holders.Pass(60s);
    EXPECT_FALSE(peer->StandsStill(holders.now)) << "holding nothing";
    DeviceBudget::Charge reply = DeviceBudget::Charge::Passing(budget, peer);
    ASSERT_TRUE(reply.Resize(10));
    EXPECT_FALSE(peer->StandsStill(holders.now)) << "connected a minute ago, holding for no time";
    holders.PassStill();
    EXPECT_TRUE(peer->StandsStill(holders.now));
    // Once it held nothing, the next thing it holds starts its clock anew.
    reply.Clear();
    holders.Pass(1s);
    ASSERT_TRUE(reply.Resize(10));
    EXPECT_FALSE(peer->StandsStill(holders.now));
}

/// What a peer of a trial does.
enum class Peer {
    kHog,          ///< asks its answers, takes what its system buffers take (4 KiB), nothing more
    kBlindHog,     ///< a hog that sends a line a second (answering what it is sent, blindly)
    kStopped,      ///< took what it asked before the trial, asks its answers, then takes nothing
    kReader,       ///< asks its answers, takes the first at once, then one after each pause
    kSlowReader,   ///< asks one answer of its size, takes 2 KiB a second of it
    kLine,         ///< sends the start of a line and nothing more
};

/// One peer of a trial: what it does, when it comes (seconds into the trial) and, when it
/// is closed, whether it comes again a second later.
struct TrialPeer {
    std::string name;
    Peer peer;
    double comes = 0;
    std::size_t answers = 7;    ///< of 512 KiB asked when it comes; a slow reader's answer's size
    bool asksEverySecond = false;
    double pause = 0;           ///< a reader's, between the answers it takes
    std::size_t took = 0;       ///< what a stopped peer took before
    bool again = false;
};

/// What a trial saw: the peers closed, in order, and when newcomers were served and refused.
struct TrialSeen {
    std::vector<std::string> closed;
    std::vector<double> served;
    std::vector<double> refused;
};

/// The peers in the device's budget for 40 s, with a newcomer asking for an answer of
/// 512 KiB every second from `asksFrom` on, which it takes whole once it is given it.
TrialSeen SharesTrial(const std::vector<TrialPeer>& peers, double asksFrom) {
    constexpr std::size_t kAnswer = 512 * kK;
    DeviceBudget budget;
    BudgetHolders holders(budget);
    struct Running {
        const TrialPeer* trial;
        std::shared_ptr<DeviceBudget::Holder> holder;
        DeviceBudget::Charge output;
        DeviceBudget::Charge line;
        double came;
        std::size_t reading = 0;  ///< a slow reader's answer, what is left of it
    };
    std::vector<Running> running;
    std::vector<std::pair<const TrialPeer*, double>> coming;
    for (const TrialPeer& trial : peers) coming.emplace_back(&trial, trial.comes);
    TrialSeen seen;
    // Closed peers give their memory back before the next line is taken, as the device's
    // connections do, and come again a second later when they do so.
    const auto settle = [&](double at) {
        for (const std::string& name : holders.closed) {
            seen.closed.push_back(name);
            for (Running& peer : running) {
                if (!peer.holder || peer.trial->name != name) continue;
                peer.output.Clear();
                peer.line.Clear();
                budget.Withdraw(*peer.holder);
                peer.holder.reset();
                if (peer.trial->again) coming.emplace_back(peer.trial, at + 1);
            }
        }
        holders.closed.clear();
    };
    // An answer past the 4 MiB a connection may have waiting is refused before the budget.
    const auto ask = [&](Running& peer, std::size_t bytes, double at) {
        if (peer.output.Bytes() + bytes > 4 * kM) return;
        peer.output.Grow(bytes);
        settle(at);
    };
    const auto take = [](Running& peer, std::size_t bytes) {
        bytes = std::min(bytes, peer.output.Bytes());
        peer.holder->Took(bytes);
        peer.output.Resize(peer.output.Bytes() - bytes);
    };
    const auto come = [&](const TrialPeer& trial, double at) {
        Running peer{&trial, holders.Enroll(trial.name), DeviceBudget::Charge(budget), DeviceBudget::Charge(budget), at};
        peer.output = DeviceBudget::Charge::Passing(budget, peer.holder);
        peer.line = DeviceBudget::Charge::Inbound(budget, peer.holder);
        switch (trial.peer) {
            case Peer::kStopped:
                peer.holder->Took(trial.took);
                [[fallthrough]];
            case Peer::kHog:
            case Peer::kBlindHog:
            case Peer::kReader:
                for (std::size_t i = 0; i < trial.answers; ++i) ask(peer, kAnswer, at);
                if (trial.peer == Peer::kReader) {
                    take(peer, kAnswer);
                } else {
                    take(peer, 4 * kK);
                }
                break;
            case Peer::kSlowReader:
                ask(peer, trial.answers, at);
                break;
            case Peer::kLine:
                peer.line.Resize(40);
                peer.holder->Received(40);
                break;
        }
        running.push_back(std::move(peer));
    };
    const auto start = holders.now;
    for (int tick = 0; tick <= 160; ++tick) {
        const double at = std::chrono::duration<double>(holders.now - start).count();
        for (auto& [trial, when] : coming) {
            if (when >= 0 && at >= when) {
                come(*trial, at);
                when = -1;
            }
        }
        if (tick % 4 == 0) {
            for (Running& peer : running) {
                if (!peer.holder) continue;
                const TrialPeer& trial = *peer.trial;
                if (trial.peer == Peer::kBlindHog) peer.holder->Received(30);
                if (trial.asksEverySecond) ask(peer, kAnswer, at);
                if (trial.peer == Peer::kSlowReader) take(peer, 2 * kK);
                const double since = at - peer.came;
                if (trial.peer == Peer::kReader && since > 0 && std::fmod(since, trial.pause) < 0.2) take(peer, kAnswer);
            }
            if (at >= asksFrom) {
                const auto newcomer = holders.Enroll("newcomer");
                DeviceBudget::Charge answer = DeviceBudget::Charge::Passing(budget, newcomer);
                if (answer.Resize(kAnswer)) {
                    newcomer->Took(kAnswer);
                    seen.served.push_back(at);
                } else {
                    seen.refused.push_back(at);
                }
                answer.Clear();
                budget.Withdraw(*newcomer);
                settle(at);
            }
        }
        running.erase(std::remove_if(running.begin(), running.end(), [](const Running& peer) { return !peer.holder; }),
                      running.end());
        holders.Pass(250ms);
    }
    for (Running& peer : running) {
        peer.output.Clear();
        peer.line.Clear();
        budget.Withdraw(*peer.holder);
    }
    return seen;
}

TEST(DeviceBudget, PeersThatNeverReadGiveWayWithinSecondsAndReadersAtTheirPaceNever) {
    const auto many = [](const std::string& name, int count, TrialPeer peer) {
        std::vector<TrialPeer> peers;
        for (int i = 1; i <= count; ++i) {
            peer.name = name + " " + std::to_string(i);
            peers.push_back(peer);
        }
        return peers;
    };
    const auto with = [](std::vector<TrialPeer> peers, const std::vector<TrialPeer>& more) {
        peers.insert(peers.end(), more.begin(), more.end());
        return peers;
    };
    const TrialPeer blind{"", Peer::kBlindHog, 1.5};
    TrialPeer asking = blind;
    asking.asksEverySecond = true;
    TrialPeer again{"", Peer::kHog, 1.5};
    again.again = true;
    const auto stopped = [](std::size_t took, bool asksEverySecond) {
        TrialPeer peer{"", Peer::kStopped, 1.5};
        peer.took = took;
        peer.asksEverySecond = asksEverySecond;
        return peer;
    };
    const auto reader = [](double pause) {
        TrialPeer peer{"reader", Peer::kReader, 0};
        peer.answers = 6;
        peer.pause = pause;
        return peer;
    };
    const auto slow = [](const std::string& name, std::size_t bytes) {
        TrialPeer peer{name, Peer::kSlowReader, 0};
        peer.answers = bytes;
        return peer;
    };
    std::vector<TrialPeer> lines;
    for (int i = 0; i < 14; ++i) lines.push_back(TrialPeer{"line " + std::to_string(i), Peer::kLine, 3.0 * i});
    TrialPeer one{"", Peer::kHog, 1.5};
    one.answers = 1;
    const struct {
        const char* row;
        std::vector<TrialPeer> peers;
        std::vector<std::string> kept;  ///< never closed
        double servedFrom;              ///< every newcomer asking from then on is served
        bool nobodyClosed;
    } rows[] = {
        // Peers that never read, answering blindly what they are sent, asking no more or a
        // get a second: a reader pausing 10 s between its answers keeps its connection,
        // and newcomers are served once the peers stood still (12 s after they came, at
        // 1.5 s), or the reader took an answer.
        {"peers answering blindly", with({reader(10)}, many("blind", 15, blind)), {"reader"}, 15, false},
        {"peers answering blindly, asking a get a second", with({reader(10)}, many("asking", 15, asking)),
         {"reader"}, 15, false},
        {"peers coming again whenever closed", with({reader(10)}, many("again", 15, again)), {"reader"}, 15, false},
        // A slow reader taking 2 KiB a second of one or two answers of 64 KiB, beside peers
        // that read 300 KiB and then nothing, asking a get a second.
        {"one answer of 64 KiB at 2 KiB/s", with({slow("slow", 64 * kK)}, many("stopped", 15, stopped(300 * kK, true))),
         {"slow"}, 15, false},
        {"two answers of 64 KiB at 2 KiB/s", with({slow("slow", 128 * kK)}, many("stopped", 15, stopped(300 * kK, true))),
         {"slow"}, 15, false},
        {"readers at 2 KiB/s beside peers that read 3 MB",
         with({slow("slow 1", 64 * kK), slow("slow 2", 64 * kK), slow("slow 3", 64 * kK)},
              many("stopped", 20, stopped(3 * kM, false))),
         {"slow 1", "slow 2", "slow 3"}, 15, false},
        // A reader pausing 8 s after each answer beside peers that read 6 MB, then stopped.
        {"a reader pausing 8 s beside peers that read 6 MB", with({reader(8)}, many("stopped", 14, stopped(6 * kM, false))),
         {"reader"}, 15, false},
        // Fresh connections, one every 3 s, sending the start of a line and nothing more.
        {"unfinished lines from fresh connections", with(with({reader(10)}, many("blind", 15, blind)), lines),
         {"reader"}, 15, false},
        // Peers each holding one answer, within their shares: nobody is closed, and
        // newcomers are served once the reader, holding more, takes an answer.
        {"80 peers holding one answer each", with({reader(8)}, many("one", 80, one)), {"reader"}, 8, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.row);
        const TrialSeen seen = SharesTrial(row.peers, 2);
        std::string names;
        for (const std::string& name : seen.closed) names += name + "; ";
        for (const std::string& kept : row.kept) {
            EXPECT_EQ(std::count(seen.closed.begin(), seen.closed.end(), kept), 0) << kept << " closed among: " << names;
        }
        if (row.nobodyClosed) {
            EXPECT_TRUE(seen.closed.empty()) << names;
        }
        EXPECT_FALSE(seen.served.empty());
        for (double at : seen.refused) EXPECT_LT(at, row.servedFrom) << "a newcomer refused at " << at << " s";

    }
}

TEST(DeviceBudget, RoomIsWhatTheChargeTakes) {
    // Holders fill the budget; whatever a newcomer, or a holder asking for more, is told
    // there is room for, the charge takes, and not a byte more: before the holders stood
    // still long enough to be closed, and after.
    const std::size_t holdings[][3] = {{50, 50, 0}, {40, 40, 20}, {100, 0, 0}, {30, 30, 30}, {20, 10, 0}};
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
                        charges.back().Settle(bytes);
                    }
                    enrolled.push_back(holders.Enroll("newcomer"));
                    charges.push_back(DeviceBudget::Charge::Passing(budget, enrolled.back()));
                    if (still) holders.PassStill();
                    SCOPED_TRACE("holdings " + std::to_string(held[0]) + "/" + std::to_string(held[1]) + "/" +
                                 std::to_string(held[2]) + ", asker " + std::to_string(asker) +
                                 (still ? ", stood still" : ", fresh"));
                    const std::size_t room = charges[asker].Room();
                    const std::size_t used = held[0] + held[1] + held[2];
                    if (!still) {
                        EXPECT_EQ(room, 100 - used) << "what the limit leaves";
                    }
                    EXPECT_EQ(charges[asker].Grow(room + extra), extra == 0) << room << " + " << extra;
                    if (extra == 1) {
                        EXPECT_TRUE(holders.closed.empty()) << "nobody is closed for a refused charge";
                    }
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
    held.Settle(60);
    holders.PassStill();
    // The limit alone leaves 40: enough for 10, and that is the answer.
    EXPECT_EQ(budget.Room(DeviceBudget::Kind::kPassing, newcomer.get(), 10), 40u);
    EXPECT_EQ(budget.Room(DeviceBudget::Kind::kPassing, newcomer.get(), 40), 40u);
    // For more, what closing the holder that stood still would free counts too.
    EXPECT_EQ(budget.Room(DeviceBudget::Kind::kPassing, newcomer.get(), 41), 100u);
    EXPECT_EQ(budget.Room(DeviceBudget::Kind::kPassing, newcomer.get()), 100u);
    // Something kept is held to its own limit (80), and takes what the limit leaves.
    EXPECT_EQ(budget.Room(DeviceBudget::Kind::kKept, nullptr, 10), 40u);
    EXPECT_EQ(budget.Room(DeviceBudget::Kind::kKept), 80u);
    EXPECT_TRUE(holders.closed.empty());
}

TEST(DeviceBudget, ACopySharedWithConnectionsThatStayFreesNothing) {
    DeviceBudget& device = DeviceBudget::Device();
    const std::size_t limit = device.Limit();
    BudgetHolders holders(device);
    const auto stalledA = holders.Enroll("stalled subscriber a");
    const auto stalledB = holders.Enroll("stalled subscriber b");
    const auto reader = holders.Enroll("slow subscriber");
    const auto unread = holders.Enroll("unread");
    const auto newcomer = holders.Enroll("newcomer");
    {
        const Tarvinox::SharedBytesPtr publication = Tarvinox::MakeSharedBytes(std::vector<uint8_t>(60, 'p'));
        ASSERT_TRUE(publication->Charge(stalledA.get()));
        for (const auto& holder : {stalledA, stalledB, reader}) holder->HoldShared(*publication);
        DeviceBudget::Charge u = DeviceBudget::Charge::Passing(device, unread);
        ASSERT_TRUE(u.Resize(40));
        holders.PassStill();
        reader->Took(DeviceBudget::kMovingBytes);
        device.SetLimit(device.Used());
        EXPECT_EQ(stalledA->Held(), 60u) << "each holder holds the copy whole";

        // The stalled subscribers stood still holding more than their shares, but closing
        // them frees nothing while the slow subscriber keeps the copy: nobody is closed.
        DeviceBudget::Charge n = DeviceBudget::Charge::Passing(device, newcomer);
        EXPECT_EQ(n.Room(), 0u) << "the copy is freed only with its last holder";
        EXPECT_FALSE(n.Resize(20));
        EXPECT_TRUE(holders.closed.empty());
        // Once the slow subscriber stood still too, every subscriber goes, and the copy with
        // them; the connection within its share stays.
        holders.PassStill();
        EXPECT_EQ(n.Room(), 60u) << "the copy counts once, for its last holder";
        EXPECT_TRUE(n.Resize(60));
        EXPECT_EQ(holders.closed,
                  (std::vector<std::string>{"stalled subscriber a", "stalled subscriber b", "slow subscriber"}));
        for (const auto& holder : {stalledA, stalledB, reader}) holder->LetShared(*publication);
        EXPECT_EQ(publication->Holds(), 0u);
    }
    for (const auto& holder : {stalledA, stalledB, unread, reader, newcomer}) device.Withdraw(*holder);
    device.SetLimit(limit);
}

}  // namespace
