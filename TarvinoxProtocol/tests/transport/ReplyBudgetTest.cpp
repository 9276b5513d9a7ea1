#include <gtest/gtest.h>

#include <boost/asio/ip/address.hpp>

#include <algorithm>
#include <chrono>
#include <iostream>
#include <string>
#include <vector>

#include "ConsoleLogCapture.h"
#include "ReplyBudget.h"
#include "SettledNetworks.h"

namespace {

using boost::asio::ip::make_address;
using Tarvinox::ReplyBudget;
using std::chrono::milliseconds;
using std::chrono::seconds;

const ReplyBudget::Clock::time_point kStart = ReplyBudget::Clock::time_point() + std::chrono::hours(1);

/// The largest answer: the allowances count in such answers.
const std::size_t kLargest = static_cast<std::size_t>(ReplyBudget::kDatagram);

/// How many of `asked` answers of `bytes` to `destination` at `now` the budget lets go.
int Taken(ReplyBudget& budget, const std::string& destination, ReplyBudget::Clock::time_point now, int asked = 100,
          std::size_t bytes = kLargest) {
    int taken = 0;
    for (int i = 0; i < asked; ++i) taken += budget.Take(make_address(destination), bytes, now) ? 1 : 0;
    return taken;
}

/// How many of the largest answers `bytes` of an allowance hold.
int Answers(double bytes) {
    return static_cast<int>(bytes / ReplyBudget::kDatagram);
}

const int kBurst = Answers(ReplyBudget::kBurstBytes);

/// Settles the networks of `addresses` by kStart.
void Settle(ReplyBudget& budget, const std::vector<std::string>& addresses) {
    std::vector<boost::asio::ip::address> parsed;
    for (const std::string& address : addresses) parsed.push_back(make_address(address));
    ASSERT_TRUE(protocoltest::SettleNetworks(budget, parsed, kStart));
}

TEST(ReplyBudget, EachDestinationSpendsItsBurstThenOneAnswerASecond) {
    ReplyBudget budget;
    Settle(budget, {"10.0.0.1"});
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
    Settle(budget, {"10.0.0.1"});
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
        Settle(budget, {c.first, c.second});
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

/// Spread(n) for each n from `first` below `end`.
std::vector<std::string> SpreadFrom(int first, int end) {
    std::vector<std::string> addresses;
    for (int n = first; n < end; ++n) addresses.push_back(Spread(n));
    return addresses;
}

TEST(ReplyBudget, ADestinationTheTableForgotGetsNoFreshBurstWhileNewAskersStartFull) {
    ReplyBudget budget;
    Settle(budget, {"192.168.0.1", "172.16.0.1"});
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
    // 2,000 requests of ten bytes from 200 addresses in turn within 1.5 s, each of a network
    // of its own never answered before, each asking for an answer of a kilobyte.
    int answers = 0;
    for (int i = 0; i < 2000; ++i) {
        const auto now = kStart + i * std::chrono::microseconds(750);
        budget.Received(make_address(Spread(i % 200)), 10, now);
        answers += Taken(budget, Spread(i % 200), now, 1, 1000);
    }
    EXPECT_GE(answers, 1);
    // The ceiling of new networks, beside what the requests earned.
    EXPECT_LE(answers * 1000, ReplyBudget::kNewBurstBytes + 1.5 * ReplyBudget::kNewBytesPerSecond +
                                  ReplyBudget::kAnswerFactor * 2000 * 10);
    // Whatever the rate, a few answers for each ten-byte request of the burst: an answer
    // of a kilobyte brings back at most about three times the bytes sent.
    EXPECT_LE(answers * 1000, 3 * 2000 * 10);
}

TEST(ReplyBudget, AllDestinationsTogetherStayUnderTheCeiling) {
    ReplyBudget budget;
    const int ceiling = Answers(ReplyBudget::kSettledBurstBytes);
    std::vector<std::string> settled = SpreadFrom(0, 3 * ceiling);
    settled.push_back("10.9.9.9");
    Settle(budget, settled);
    const auto many = [&](int first, int count, ReplyBudget::Clock::time_point now) {
        int taken = 0;
        for (int n = first; n < first + count; ++n) taken += Taken(budget, Spread(n), now, 1);
        return taken;
    };
    EXPECT_EQ(many(0, 2 * ceiling, kStart), ceiling);
    EXPECT_EQ(many(2 * ceiling, ceiling, kStart + seconds(1)), Answers(ReplyBudget::kSettledBytesPerSecond));
    // An answer the ceiling refused cost its destination one of its own: half a second
    // later it lacks half an answer, and is quiet for one answer only, while the last of the
    // ceiling is kept for quiet destinations.
    EXPECT_EQ(Taken(budget, "10.9.9.9", kStart + seconds(1), 1), 0);
    EXPECT_EQ(Taken(budget, "10.9.9.9", kStart + milliseconds(1500)), 1);
}

TEST(ReplyBudget, DestinationsAskedForFasterThanTheirBudgetsLeaveTheLastOfTheCeilingToQuietOnes) {
    ReplyBudget budget;
    std::vector<std::string> settled = SpreadFrom(256, 256 + 500);
    settled.push_back("10.0.0.1");
    Settle(budget, settled);
    // 500 forged destinations, each of a network of its own, asked for twice a second each,
    // beside an honest asker asking once a second: once their bursts are spent, the honest
    // asker is answered every time.
    int honest = 0;
    for (int tenth = 0; tenth < 200; ++tenth) {
        const auto now = kStart + tenth * milliseconds(100);
        for (int n = 0; n < 100; ++n) {
            const int forged = (tenth * 100 + n) % 500;
            budget.Take(make_address(Spread(256 + forged)), kLargest, now);
        }
        if (tenth % 10 == 0) {
            const bool answered = budget.Take(make_address("10.0.0.1"), kLargest, now);
            if (tenth >= 50) { EXPECT_TRUE(answered) << tenth; }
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
    const int network = Answers(ReplyBudget::kNetworkBurstBytes);
    for (const Case& c : cases) {
        ReplyBudget budget;
        Settle(budget, {c.first, c.second});
        // Fifty destinations of the network of `first`, each asked for once: the network's
        // burst, however many they are.
        int taken = 0;
        for (int i = 0; i < 50; ++i) {
            const auto address = make_address(c.first);
            if (address.is_v4()) {
                auto bytes = address.to_v4().to_bytes();
                bytes[3] = static_cast<unsigned char>(100 + i);
                taken += budget.Take(boost::asio::ip::address_v4(bytes), kLargest, kStart) ? 1 : 0;
            } else {
                auto bytes = address.to_v6().to_bytes();
                bytes[7] = static_cast<unsigned char>(i);
                taken += budget.Take(boost::asio::ip::address_v6(bytes), kLargest, kStart) ? 1 : 0;
            }
        }
        EXPECT_EQ(taken, network) << c.first;
        // Two answers to `second` (both within what the ceiling keeps for quiet destinations).
        EXPECT_EQ(Taken(budget, c.second, kStart, 2), c.shared ? 0 : 2) << c.first << " and " << c.second;
    }
}

TEST(ReplyBudget, AddressesOfAFewNetworksAtAnyPaceLeaveHonestAskersElsewhereTheirAnswers) {
    ReplyBudget budget;
    Settle(budget, {"10.1.0.1", "10.1.1.1", "10.0.0.1"});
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
    EXPECT_LE(forged, 2 * Answers(ReplyBudget::kNetworkBurstBytes + seconds * ReplyBudget::kNetworkBytesPerSecond));
}

TEST(ReplyBudget, ForgersOfOneAddressEachLeaveHonestAskersOfTheirNetworkTheirAnswers) {
    ReplyBudget budget;
    Settle(budget, {"10.0.0.1"});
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
    Settle(budget, {"192.168.0.1"});
    // A network's burst spent, then 65,536 other networks asked for (many more than the
    // table of networks has slots): a second later the network has refilled a second's
    // answers, no fresh burst.
    const auto fresh = [&](int first, ReplyBudget::Clock::time_point now) {
        int taken = 0;
        for (int i = first; i < first + 50; ++i) taken += Taken(budget, "192.168.0." + std::to_string(i), now, 1);
        return taken;
    };
    EXPECT_EQ(fresh(0, kStart), Answers(ReplyBudget::kNetworkBurstBytes));
    for (int n = 0; n < 65536; ++n) Taken(budget, Spread(n), kStart + n * std::chrono::nanoseconds(100), 1);
    const int refilled = fresh(50, kStart + seconds(1));
    EXPECT_GE(refilled, 1);
    EXPECT_LE(refilled, Answers(ReplyBudget::kNetworkBytesPerSecond));
}

TEST(ReplyBudget, DroppedAnswersAreLoggedAtMostOnceInTheirIntervalWithTheirCount) {
    ReplyBudget budget;
    Settle(budget, {"10.0.0.1"});
    sturmetest::ConsoleLogCapture log(2);
    Taken(budget, "10.0.0.1", kStart, kBurst + 3);
    Taken(budget, "10.0.0.2", kStart + seconds(9), kBurst + 4);
    Taken(budget, "10.0.0.3", kStart + ReplyBudget::kDropLineInterval, kBurst + 1);
    const std::string& text = log.Text();
    const std::string line = "TQ2400W Answers to datagrams over their budget, dropped (";
    EXPECT_NE(text.find(line + "1 since the last such line, the last to 10.0.0.1)"), std::string::npos) << text;
    EXPECT_NE(text.find(line + "7 since the last such line, the last to 10.0.0.3)"), std::string::npos) << text;
    EXPECT_EQ(text.find(line), text.rfind(line, text.rfind(line) - 1)) << "two lines: " << text;
}

/// What one sender of requests of a size got back for answers of another size, asked for
/// at a rate for some seconds.
struct Exchange {
    int answers = 0;
    double sent = 0;
    double received = 0;
};
Exchange Ask(ReplyBudget& budget, const std::string& sender, std::size_t request, std::size_t answer, int perSecond,
             int seconds) {
    Exchange exchange;
    for (int i = 0; i < perSecond * seconds; ++i) {
        const auto now = kStart + i * std::chrono::microseconds(1000000 / perSecond);
        budget.Received(make_address(sender), request, now);
        exchange.sent += static_cast<double>(request);
        if (!budget.Take(make_address(sender), answer, now)) continue;
        ++exchange.answers;
        exchange.received += static_cast<double>(answer);
    }
    return exchange;
}

TEST(ReplyBudget, AnswersWithinAFewTimesWhatTheirDestinationSentAlwaysGo) {
    // One sender of a network never answered before, 2,000 requests a second for ten
    // seconds: gets and sets whose answers are a few times their requests, a device state of
    // nearly four times, and answers of fifteen and fifty times their requests.
    struct Case {
        const char* what;
        std::size_t request;
        std::size_t answer;
        bool everyOne;
    };
    const Case cases[] = {
        {"a set", 60, 50, true},
        {"a get", 30, 100, true},
        {"a device state", 18, 70, true},
        {"a long preset name", 20, 300, false},
        {"a getconfig of long values", 28, kLargest, false},
    };
    const int perSecond = 2000, seconds = 10;
    for (const Case& c : cases) {
        ReplyBudget budget;
        const Exchange exchange = Ask(budget, "10.3.0.1", c.request, c.answer, perSecond, seconds);
        if (c.everyOne) { EXPECT_EQ(exchange.answers, perSecond * seconds) << c.what; }
        // What it sent four times over, and its allowance.
        EXPECT_LE(exchange.received, ReplyBudget::kAnswerFactor * exchange.sent + ReplyBudget::kBurstBytes +
                                         seconds * ReplyBudget::kBytesPerSecond)
            << c.what;
        std::cout << c.what << ": " << exchange.answers << " answers, " << exchange.received << " bytes for "
                  << exchange.sent << '\n';
    }
}

TEST(ReplyBudget, OnlyTheDatagramAnsweredEarnsItsAnswer) {
    // An answer of 3,000 bytes, more than the ceiling of new networks holds, to a request
    // of a kilobyte: four times that. After a request of ten bytes, the kilobyte sent
    // before earns nothing more.
    for (const bool smallAfter : {false, true}) {
        ReplyBudget budget;
        const auto from = make_address("10.4.0.1");
        budget.Received(from, 1000, kStart);
        if (smallAfter) budget.Received(from, 10, kStart);
        EXPECT_EQ(budget.Take(from, 3000, kStart), !smallAfter) << smallAfter;
    }
}

TEST(ReplyBudget, DiscoveryAnswersAreCountedHoweverSmall) {
    // Probes of nine bytes, each answered with 24, from one address of a network never
    // answered before, 1,000 a second for ten seconds: counted, a few answers and one a
    // second; not counted, every one.
    for (const bool counted : {true, false}) {
        ReplyBudget budget;
        int answers = 0;
        for (int ms = 0; ms < 10000; ++ms) {
            const auto now = kStart + milliseconds(ms);
            budget.Received(make_address("10.4.0.1"), 9, now);
            answers += budget.Take(make_address("10.4.0.1"), 24, now, counted) ? 1 : 0;
        }
        if (counted) {
            EXPECT_LE(answers, ReplyBudget::kBurstAnswers + 10 * ReplyBudget::kAnswersPerSecond);
            EXPECT_GE(answers, 10);
        } else {
            EXPECT_EQ(answers, 10000);
        }
    }
}

TEST(ReplyBudget, RequestsFromNetworksNeverAnsweredBeforeBringBackAFewTimesTheirBytes) {
    // Getconfig requests of ten bytes whose answers of 1,404 bytes are 140 times them: a
    // burst of one from each of 20 networks, then 20 a second spread over 40 networks for
    // 20 seconds.
    struct Case {
        const char* what;
        int networks;
        int perSecond;
        int requests;
    };
    const Case cases[] = {
        {"a burst over 20 networks", 20, 20000, 20},
        {"20 a second over 40 networks", 40, 20, 400},
    };
    for (const Case& c : cases) {
        ReplyBudget budget;
        double sent = 0, received = 0;
        for (int i = 0; i < c.requests; ++i) {
            const auto now = kStart + i * std::chrono::microseconds(1000000 / c.perSecond);
            const auto from = make_address(Spread(1000 + i % c.networks));
            budget.Received(from, 10, now);
            sent += 10;
            if (budget.Take(from, 1404, now)) received += 1404;
        }
        const double seconds = static_cast<double>(c.requests) / c.perSecond;
        EXPECT_LE(received, ReplyBudget::kAnswerFactor * sent + ReplyBudget::kNewBurstBytes +
                                seconds * ReplyBudget::kNewBytesPerSecond)
            << c.what;
        if (c.requests > 100) { EXPECT_LE(received, ReplyBudget::kAnswerFactor * sent) << c.what; }
        EXPECT_GE(received, 1404) << c.what;
        std::cout << c.what << ": " << received << " bytes for " << sent << '\n';
    }
}

TEST(ReplyBudget, AnAskerOfASettledNetworkIsAnsweredBesideForgersOverAnyNumberOfNetworks) {
    for (const int networks : {40, 80, 400, 4000}) {
        ReplyBudget budget;
        // Answered once before the flood began.
        ASSERT_TRUE(budget.Take(make_address("192.168.7.20"), 1404, kStart - seconds(10)));
        // Getconfig once a second from each address of a network of its own, for ten
        // seconds, beside the honest asker asking once a second.
        int honest = 0;
        for (int tick = 0; tick < 10 * networks; ++tick) {
            const auto now = kStart + tick * std::chrono::microseconds(1000000 / networks);
            const auto forged = make_address(Spread(tick % networks));
            budget.Received(forged, 10, now);
            budget.Take(forged, 1404, now);
            if (tick % networks == networks / 2) honest += budget.Take(make_address("192.168.7.20"), 1404, now) ? 1 : 0;
        }
        EXPECT_EQ(honest, 10) << networks << " networks";
    }
}

TEST(ReplyBudget, ANetworkSettlesOnceItsAnswersWentUnrefusedForTheSettleTime) {
    // After one answer to 10.5.0.1: how many answers ten addresses of its network get at
    // once kSettleTime later, when settled (the network's burst) or not (the ceiling of new
    // networks).
    const int network = Answers(ReplyBudget::kNetworkBurstBytes);
    const int ceiling = Answers(ReplyBudget::kNewBurstBytes);
    const auto later = kStart + ReplyBudget::kSettleTime;
    const auto tenAddresses = [](ReplyBudget& budget, ReplyBudget::Clock::time_point now) {
        int taken = 0;
        for (int i = 0; i < 10; ++i) taken += Taken(budget, "10.5.0." + std::to_string(100 + i), now, 1);
        return taken;
    };
    {
        ReplyBudget budget;
        ASSERT_TRUE(budget.Take(make_address("10.5.0.1"), 100, kStart));
        EXPECT_EQ(tenAddresses(budget, later - milliseconds(1)), ceiling) << "not yet settled";
    }
    {
        ReplyBudget budget;
        ASSERT_TRUE(budget.Take(make_address("10.5.0.1"), 100, kStart));
        EXPECT_EQ(tenAddresses(budget, later + seconds(10)), network) << "settled";
        // A settled network stays settled through refusals.
        EXPECT_EQ(tenAddresses(budget, later + seconds(10)), 0);
        EXPECT_EQ(tenAddresses(budget, later + seconds(20)), network);
    }
    // The ceiling of new networks refuses it within the settle time: that is no refusal on
    // its network's account, and it settles the settle time after its first answer.
    {
        ReplyBudget budget;
        ASSERT_TRUE(budget.Take(make_address("10.5.0.1"), 100, kStart));
        EXPECT_LT(tenAddresses(budget, kStart + seconds(1)), 10);
        EXPECT_EQ(tenAddresses(budget, later + seconds(1)), network) << "settled";
    }
}

TEST(ReplyBudget, PollersOfNetworksNeverAnsweredBeforeSettleWithinTheirOwnAllowances) {
    // Gets of 28 bytes answered with 1,040 (some 930 bytes beyond what they earn, more
    // than the ceiling of new networks gives a second), once or twice a second, from one or
    // two networks never answered before: after the settle time, every answer goes that the
    // asker's own allowance holds (twice a second, some three in four).
    struct Case {
        const char* what;
        int perSecond;
        std::vector<std::string> pollers;
    };
    const Case cases[] = {
        {"once a second", 1, {"10.7.0.1"}},
        {"twice a second", 2, {"10.7.0.1"}},
        {"two pollers on two networks", 1, {"10.7.0.1", "10.8.0.1"}},
    };
    for (const Case& c : cases) {
        ReplyBudget budget;
        int asked = 0, answered = 0, answeredSettled = 0, askedSettled = 0;
        for (int tick = 0; tick < 45 * c.perSecond; ++tick) {
            const auto now = kStart + tick * milliseconds(1000 / c.perSecond);
            const bool settledBy = now - kStart > ReplyBudget::kSettleTime + seconds(1);
            for (const std::string& poller : c.pollers) {
                budget.Received(make_address(poller), 28, now);
                const bool went = budget.Take(make_address(poller), 1040, now);
                ++asked;
                answered += went ? 1 : 0;
                if (settledBy) {
                    ++askedSettled;
                    answeredSettled += went ? 1 : 0;
                }
            }
        }
        const double beyond = 1040 - ReplyBudget::kAnswerFactor * 28;
        const double share = std::min(1.0, ReplyBudget::kBytesPerSecond / (c.perSecond * beyond));
        EXPECT_GE(answeredSettled, static_cast<int>(share * askedSettled) - 1) << c.what;
        EXPECT_GE(answered, static_cast<int>(share * asked * 8 / 10)) << c.what;
    }
}

TEST(ReplyBudget, ForgedNetworksNeverPushASettledOneOut) {
    ReplyBudget budget;
    // An asker settled before the flood asks getconfig every 5 s beside 300 requests a
    // second, each from a network never answered before, each answered 3 bytes over what
    // it earned.
    ASSERT_TRUE(budget.Take(make_address("192.168.7.20"), 788, kStart - seconds(10)));
    int honest = 0, asked = 0;
    for (int tick = 0; tick < 65 * 300; ++tick) {
        const auto now = kStart + tick * std::chrono::microseconds(1000000 / 300);
        const auto forged = make_address(Spread(tick % 60000));
        budget.Received(forged, 10, now);
        budget.Take(forged, 43, now, true);
        if (tick % 1500 == 0) {
            budget.Received(make_address("192.168.7.20"), 10, now);
            honest += budget.Take(make_address("192.168.7.20"), 788, now, true) ? 1 : 0;
            ++asked;
        }
    }
    EXPECT_EQ(honest, asked);
}

TEST(ReplyBudget, AnAskerOfANewNetworkIsAnsweredBesideAForgerOfOneDestination) {
    ReplyBudget budget;
    // Forty addresses of one IPv6 /64 asking 40 times a second in all, beside an asker of
    // another network asking once a second, for answers of 300 bytes to 10-byte requests,
    // neither network answered before.
    int honest = 0;
    for (int ms = 0; ms < 8000; ms += 25) {
        const auto now = kStart + milliseconds(ms);
        const auto forged = make_address("fd00:3::" + std::to_string(1 + ms / 25 % 40));
        budget.Received(forged, 10, now);
        budget.Take(forged, 300, now);
        if (ms % 1000 == 0) {
            budget.Received(make_address("fd00:4::1"), 10, now);
            honest += budget.Take(make_address("fd00:4::1"), 300, now) ? 1 : 0;
        }
    }
    EXPECT_EQ(honest, 8);
}

}  // namespace
