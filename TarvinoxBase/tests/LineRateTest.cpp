// The log's rate of lines: in all, and for each kind of line, so that a flood of one kind
// hides no line of another.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "LineRate.h"

namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

const LineRate::Clock::time_point kStart = LineRate::Clock::time_point() + std::chrono::hours(1);
constexpr unsigned int kPerSecond = 100;
constexpr unsigned int kBurst = 1000;

/// How many of `count` lines of `kind` at `now` go.
int Admitted(LineRate& rate, const std::string& kind, LineRate::Clock::time_point now, int count) {
    int admitted = 0;
    for (int i = 0; i < count; ++i) admitted += rate.Admit(kind, now, kPerSecond, kBurst) ? 1 : 0;
    return admitted;
}

TEST(LineRate, AKindIsTheIdentifierAndTheFixedWordsAfterIt) {
    const struct {
        std::string line;
        std::string kind;
    } cases[] = {
        {"TQ2400I Common configuration updated", "TQ2400I Common configuration updated"},
        {"TQ2400I received GETCONFIG request", "TQ2400I received GETCONFIG request"},
        {"TQ2400I received GETCONFIG reply", "TQ2400I received GETCONFIG reply"},
        {"TQ7832I Preset recall completed (p1)", "TQ7832I Preset recall completed"},
        {"TQ7501E Unable to set (path: /p; value: x)", "TQ7501E Unable to set"},
        {"TQ7701I File transfer result for device x isSuccess: true", "TQ7701I File transfer result"},
        {"TQ7305W (diagnostics)", "TQ7305W"},
        {"TQ0002I line 499....", "TQ0002I line"},
        {"TCP: Wrote 123 bytes", "TCP: Wrote"},
        {"\n Got getpreset request", "Got getpreset request"},
        {"setconfig {\"name\":\"x\"}", "setconfig"},
        {"Disco reply names an address other than its sender (10.0.0.9)", "Disco reply names an"},
        {std::string(100, 'w') + " two", std::string(48, 'w')},
        {"TQ0001I " + std::string(60, 'w'), "TQ0001I"},
        {"bell\x07 ring", "bell? ring"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(LineRate::KindOf(c.line), c.kind) << c.line;
}

TEST(LineRate, AFloodOfOneKindIsCutWhileTheLinesOfAnotherGo) {
    LineRate rate;
    // The flood takes its burst, all but the tenth kept for the others.
    EXPECT_EQ(Admitted(rate, "flood", kStart, 100000), static_cast<int>(kBurst - kBurst / 10));
    EXPECT_EQ(Admitted(rate, "other", kStart, 1), 1);
    // For a minute the flood goes on: it gets a tenth of the rate, and a line of another
    // kind every tenth of a second goes every time.
    int flood = 0;
    for (int tenth = 1; tenth <= 600; ++tenth) {
        const auto now = kStart + tenth * milliseconds(100);
        flood += Admitted(rate, "flood", now, 1000);
        EXPECT_EQ(Admitted(rate, "other", now, 1), 1) << tenth;
    }
    EXPECT_NEAR(flood, 60 * kPerSecond / 10, 2);
}

TEST(LineRate, ManyKindsFloodingTogetherStayWithinTheBoundInAllAndAQuietKindGoesOnceTheirBurstsAreSpent) {
    LineRate rate;
    int all = 0;
    for (int tenth = 0; tenth <= 100; ++tenth) {
        const auto now = kStart + tenth * milliseconds(100);
        for (int kind = 0; kind < 30; ++kind) all += Admitted(rate, "flood " + std::to_string(kind), now, 100);
        const int quiet = Admitted(rate, "quiet", now, 1);
        all += quiet;
        if (tenth >= 10) { EXPECT_EQ(quiet, 1) << tenth; }
    }
    EXPECT_LE(all, static_cast<int>(kBurst + 10 * kPerSecond));
}

TEST(LineRate, TheNoteCountsWhatWasLeftOutAtMostOnceASecondAndNamesTheKindLeftOutMost) {
    LineRate rate;
    EXPECT_EQ(rate.TakeLeftOut(kStart), "");
    Admitted(rate, "most", kStart, kBurst + 50);
    Admitted(rate, "most", kStart, 10);
    EXPECT_EQ(rate.TakeLeftOut(kStart), "160, 160 of them \"most\"");
    Admitted(rate, "most", kStart, 5);
    EXPECT_EQ(rate.TakeLeftOut(kStart + milliseconds(999)), "");
    EXPECT_EQ(rate.TakeLeftOut(kStart + seconds(1)), "5, 5 of them \"most\"");
    EXPECT_EQ(rate.TakeLeftOut(kStart + seconds(5)), "");
    // With every rate off, every line goes.
    EXPECT_EQ(rate.Admit("most", kStart, 0, 0), true);
}

TEST(LineRate, TheKindWrittenLongestAgoGivesWayWhenThereAreTooMany) {
    LineRate rate;
    // The first kind spends most of its burst, then a second later is written again.
    Admitted(rate, "kept", kStart, 800);
    for (std::size_t n = 0; n < LineRate::kMaxKinds; ++n) {
        Admitted(rate, "kind " + std::to_string(n), kStart + seconds(1), 1);
        if (n == 10) Admitted(rate, "kept", kStart + seconds(1), 1);
    }
    // "kept" was written after the first kinds: they gave way, it kept its spent bucket.
    EXPECT_EQ(Admitted(rate, "kept", kStart + seconds(1), 1000), 0);
}

}  // namespace
