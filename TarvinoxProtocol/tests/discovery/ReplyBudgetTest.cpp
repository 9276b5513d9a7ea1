#include <gtest/gtest.h>

#include <boost/asio/ip/address.hpp>

#include <chrono>
#include <string>

#include "ConsoleLogCapture.h"
#include "ReplyBudget.h"

namespace {

using boost::asio::ip::make_address;
using Tarvinox::ReplyBudget;
using std::chrono::milliseconds;
using std::chrono::seconds;

const ReplyBudget::Clock::time_point kStart = ReplyBudget::Clock::time_point() + std::chrono::hours(1);

/// How many of `asked` answers to `destination` at `now` the budget lets go.
int Taken(ReplyBudget& budget, const std::string& destination, ReplyBudget::Clock::time_point now, int asked = 100) {
    int taken = 0;
    for (int i = 0; i < asked; ++i) taken += budget.Take(make_address(destination), now) ? 1 : 0;
    return taken;
}

const int kBurst = static_cast<int>(ReplyBudget::kBurstAnswers);

TEST(ReplyBudget, EachDestinationSpendsItsBurstThenOneAnswerASecond) {
    ReplyBudget budget;
    EXPECT_EQ(Taken(budget, "10.0.0.1", kStart), kBurst);
    EXPECT_EQ(Taken(budget, "10.0.0.1", kStart + milliseconds(999)), 0);
    EXPECT_EQ(Taken(budget, "10.0.0.1", kStart + seconds(1)), 1);
    EXPECT_EQ(Taken(budget, "10.0.0.1", kStart + seconds(4)), 3);
    // However long it waited, no more than the burst.
    EXPECT_EQ(Taken(budget, "10.0.0.1", kStart + std::chrono::hours(1)), kBurst);
    // A clock that went back gives nothing.
    EXPECT_EQ(Taken(budget, "10.0.0.1", kStart), 0);
}

TEST(ReplyBudget, AFloodAtOneDestinationLeavesEveryOtherItsBudget) {
    ReplyBudget budget;
    for (int second = 0; second < 20; ++second) {
        const auto now = kStart + seconds(second);
        EXPECT_LE(Taken(budget, "10.0.0.1", now, 1000), second == 0 ? kBurst : 1) << second;
        EXPECT_EQ(Taken(budget, "10.0.0.2", now, 1), 1) << second;
    }
}

TEST(ReplyBudget, AnIpv6DestinationIsItsSlash64AndAMappedIpv4AddressItsIpv4Address) {
    struct Case {
        const char* first;
        const char* second;
        bool shared;
    };
    const Case cases[] = {
        {"fd00:1::1", "fd00:1::ffff:1", true},
        {"fd00:1::1", "fd00:1:0:0:8000::1", true},
        {"fd00:1::1", "fd00:1:0:1::1", false},
        {"fd00:1::1", "fd00:2::1", false},
        {"::ffff:10.0.0.1", "10.0.0.1", true},
        {"10.0.0.1", "10.0.0.2", false},
    };
    for (const Case& c : cases) {
        ReplyBudget budget;
        EXPECT_EQ(Taken(budget, c.first, kStart), kBurst) << c.first;
        // A second later (the ceiling refilled): a shared budget has refilled one answer.
        EXPECT_EQ(Taken(budget, c.second, kStart + seconds(1)), c.shared ? 1 : kBurst)
            << c.first << " and " << c.second;
    }
}

/// The IPv4 address numbered `n` in 10.0.0.0/8.
std::string Numbered(int n) {
    return "10." + std::to_string(n / 65536) + "." + std::to_string(n / 256 % 256) + "." + std::to_string(n % 256);
}

/// An address of the IPv4 /24 numbered `n` (below 65,536) in 10.0.0.0/8.
std::string Spread(int n) {
    return "10." + std::to_string(n / 256) + "." + std::to_string(n % 256) + ".1";
}

TEST(ReplyBudget, ADestinationTheTableForgotGetsNoFreshBurstWhileNewAskersStartFull) {
    ReplyBudget budget;
    // Cycles of eight requests forged from a victim, then one from each of 4,200 other
    // addresses (more than the table remembers), then a pause of 0.6 s; a newcomer asks
    // once in each pause.
    const int fillers = static_cast<int>(ReplyBudget::kMaxDestinations) + 104;
    const int cycles = 10;
    auto now = kStart;
    int victim = 0, newcomers = 0;
    for (int cycle = 0; cycle < cycles; ++cycle) {
        victim += Taken(budget, "192.168.0.1", now, 8);
        for (int n = 0; n < fillers; ++n) Taken(budget, Numbered(n), now + n * std::chrono::microseconds(50), 1);
        now += fillers * std::chrono::microseconds(50);
        EXPECT_EQ(budget.Destinations(), ReplyBudget::kMaxDestinations);
        newcomers += Taken(budget, "172.16.0." + std::to_string(cycle), now + milliseconds(300), 1);
        now += milliseconds(600);
    }
    const double seconds = std::chrono::duration<double>(now - kStart).count();
    // The burst once, then about one answer a second: never a burst for each cycle.
    EXPECT_LE(victim, kBurst + static_cast<int>(seconds) + 1) << "in " << seconds << " s";
    EXPECT_GE(victim, kBurst);
    // A newcomer starts full unless a forgotten filler that lacked answers shares its slot
    // (by the random key, one run in some twenty sees one such newcomer unanswered).
    EXPECT_GE(newcomers, cycles - 1);
}

TEST(ReplyBudget, ABurstFromManyForgedSourcesBringsBackAFewAnswersInAll) {
    ReplyBudget budget;
    // 2,000 requests from 200 addresses in turn within 1.5 s, each of a network of its own,
    // where only the ceiling holds them.
    int answers = 0;
    for (int i = 0; i < 2000; ++i) {
        answers += Taken(budget, Spread(i % 200), kStart + i * std::chrono::microseconds(750), 1);
    }
    EXPECT_GE(answers, 1);
    EXPECT_LE(answers, static_cast<int>(ReplyBudget::kMaxBurstAnswers + 1.5 * ReplyBudget::kMaxAnswersPerSecond));
    // Whatever the rate, a few answers for each ten-byte request of the burst: an answer
    // of a kilobyte brings back at most about three times the bytes sent.
    EXPECT_LE(answers * 1000, 3 * 2000 * 10);
}

TEST(ReplyBudget, AllDestinationsTogetherStayUnderTheCeiling) {
    ReplyBudget budget;
    const int ceiling = static_cast<int>(ReplyBudget::kMaxBurstAnswers);
    const auto many = [&](int first, int count, ReplyBudget::Clock::time_point now) {
        int taken = 0;
        for (int n = first; n < first + count; ++n) taken += Taken(budget, Spread(n), now, 1);
        return taken;
    };
    EXPECT_EQ(many(0, 2 * ceiling, kStart), ceiling);
    EXPECT_EQ(many(2 * ceiling, ceiling, kStart + seconds(1)), static_cast<int>(ReplyBudget::kMaxAnswersPerSecond));
    // An answer the ceiling refused cost its destination one of its own: half a second
    // later it lacks half an answer, and is quiet for one answer only, while the last of the
    // ceiling is kept for quiet destinations.
    EXPECT_EQ(Taken(budget, "10.9.9.9", kStart + seconds(1), 1), 0);
    EXPECT_EQ(Taken(budget, "10.9.9.9", kStart + milliseconds(1500)), 1);
}

TEST(ReplyBudget, DestinationsAskedForFasterThanTheirBudgetsLeaveTheLastOfTheCeilingToQuietOnes) {
    ReplyBudget budget;
    // 500 forged destinations, each of a network of its own, asked for twice a second each,
    // beside an honest asker asking once a second: once their bursts are spent, the honest
    // asker is answered every time.
    int honest = 0;
    for (int tenth = 0; tenth < 200; ++tenth) {
        const auto now = kStart + tenth * milliseconds(100);
        for (int n = 0; n < 100; ++n) {
            const int forged = (tenth * 100 + n) % 500;
            budget.Take(make_address(Spread(256 + forged)), now);
        }
        if (tenth % 10 == 0) {
            const bool answered = budget.Take(make_address("10.0.0.1"), now);
            if (tenth >= 50) EXPECT_TRUE(answered) << tenth;
            honest += answered ? 1 : 0;
        }
    }
    EXPECT_GE(honest, 15);
}

TEST(ReplyBudget, TheAddressesOfANetworkShareItsBudget) {
    struct Case {
        const char* first;
        const char* second;
        bool shared;
    };
    const Case cases[] = {
        {"10.0.0.1", "10.0.0.255", true},
        {"10.0.0.1", "10.0.1.1", false},
        {"10.0.0.1", "::ffff:10.0.0.9", true},
        {"fd00:1::1", "fd00:1:0:ff::1", true},
        {"fd00:1::1", "fd00:1:0:100::1", false},
        {"fd00:1::1", "fd00:2::1", false},
    };
    const int network = static_cast<int>(ReplyBudget::kNetworkBurstAnswers);
    for (const Case& c : cases) {
        ReplyBudget budget;
        // Fifty destinations of the network of `first`, each asked for once: the network's
        // burst, however many they are.
        int taken = 0;
        for (int i = 0; i < 50; ++i) {
            const auto address = make_address(c.first);
            if (address.is_v4()) {
                auto bytes = address.to_v4().to_bytes();
                bytes[3] = static_cast<unsigned char>(100 + i);
                taken += budget.Take(boost::asio::ip::address_v4(bytes), kStart) ? 1 : 0;
            } else {
                auto bytes = address.to_v6().to_bytes();
                bytes[7] = static_cast<unsigned char>(i);
                taken += budget.Take(boost::asio::ip::address_v6(bytes), kStart) ? 1 : 0;
            }
        }
        EXPECT_EQ(taken, network) << c.first;
        // Two answers to `second` (both within what the ceiling keeps for quiet destinations).
        EXPECT_EQ(Taken(budget, c.second, kStart, 2), c.shared ? 0 : 2) << c.first << " and " << c.second;
    }
}

TEST(ReplyBudget, AddressesOfAFewNetworksAtAnyPaceLeaveHonestAskersElsewhereTheirAnswers) {
    ReplyBudget budget;
    // 500 forged addresses of two networks, each asked for once every two seconds (as a
    // program reads them when it is slow: each is quiet), beside an honest asker of another
    // network asking once a second.
    int forged = 0, honest = 0;
    const int seconds = 20;
    for (int tenth = 0; tenth < 10 * seconds; ++tenth) {
        const auto now = kStart + tenth * milliseconds(100);
        for (int n = 0; n < 25; ++n) {
            const int address = (tenth * 25 + n) % 500;
            forged += Taken(budget, "10.1." + std::to_string(address / 250) + "." + std::to_string(address % 250), now, 1);
        }
        if (tenth % 10 == 0) {
            const bool answered = Taken(budget, "10.0.0.1", now, 1) == 1;
            EXPECT_TRUE(answered) << tenth;
            honest += answered ? 1 : 0;
        }
    }
    EXPECT_EQ(honest, seconds);
    // Their networks' bursts and rates, no more.
    EXPECT_LE(forged, 2 * (ReplyBudget::kNetworkBurstAnswers + seconds * ReplyBudget::kNetworkAnswersPerSecond));
}

TEST(ReplyBudget, ForgersOfOneAddressEachLeaveHonestAskersOfTheirNetworkTheirAnswers) {
    ReplyBudget budget;
    // Beside two honest askers asking once a second, three addresses of their network
    // asked for 1,000, 40 and 3 times a second.
    struct Forger {
        const char* address;
        int perSecond;
    };
    const Forger forgers[] = {{"10.0.0.1", 1000}, {"10.0.0.2", 40}, {"10.0.0.3", 3}};
    const int seconds = 20;
    int honest = 0;
    for (int ms = 0; ms < 1000 * seconds; ++ms) {
        const auto now = kStart + milliseconds(ms);
        for (const Forger& forger : forgers) {
            if (ms % (1000 / forger.perSecond) == 0) Taken(budget, forger.address, now, 1);
        }
        if (ms % 1000 == 500) {
            for (const char* asker : {"10.0.0.200", "10.0.0.201"}) {
                const bool answered = Taken(budget, asker, now, 1) == 1;
                EXPECT_TRUE(answered) << asker << " at " << ms << " ms";
                honest += answered ? 1 : 0;
            }
        }
    }
    EXPECT_EQ(honest, 2 * seconds);
}

TEST(ReplyBudget, OtherNetworksNeverRenewTheBudgetOfANetwork) {
    ReplyBudget budget;
    // A network's burst spent, then 65,536 other networks asked for (many more than the
    // table of networks has slots): a second later the network has refilled a second's
    // answers, no fresh burst.
    const auto fresh = [&](int first, ReplyBudget::Clock::time_point now) {
        int taken = 0;
        for (int i = first; i < first + 50; ++i) taken += Taken(budget, "192.168.0." + std::to_string(i), now, 1);
        return taken;
    };
    EXPECT_EQ(fresh(0, kStart), static_cast<int>(ReplyBudget::kNetworkBurstAnswers));
    for (int n = 0; n < 65536; ++n) Taken(budget, Spread(n), kStart + n * std::chrono::nanoseconds(100), 1);
    const int refilled = fresh(50, kStart + seconds(1));
    EXPECT_GE(refilled, 1);
    EXPECT_LE(refilled, static_cast<int>(ReplyBudget::kNetworkAnswersPerSecond));
}

TEST(ReplyBudget, DroppedAnswersAreLoggedAtMostOnceInTheirIntervalWithTheirCount) {
    ReplyBudget budget;
    sturmetest::ConsoleLogCapture log(2);
    Taken(budget, "10.0.0.1", kStart, kBurst + 3);
    Taken(budget, "10.0.0.2", kStart + seconds(9), kBurst + 4);
    Taken(budget, "10.0.0.3", kStart + ReplyBudget::kDropLineInterval, kBurst + 1);
    const std::string& text = log.Text();
    const std::string line = "TQ2400W Discovery answers over their budget, dropped (";
    EXPECT_NE(text.find(line + "1 since the last such line, the last to 10.0.0.1)"), std::string::npos) << text;
    EXPECT_NE(text.find(line + "7 since the last such line, the last to 10.0.0.3)"), std::string::npos) << text;
    EXPECT_EQ(text.find(line), text.rfind(line, text.rfind(line) - 1)) << "two lines: " << text;
}

}  // namespace
