#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

#include "RecentTable.h"
#include "TokenBucket.h"

/// How many lines may be written: `perSecond` a second on average, `burst` at once, in all;
/// and, so that a flood of one kind of line never hides the lines of another, each kind of
/// line (KindOf) a tenth of that rate with the same burst, the last tenth of the burst in
/// all being kept for the kinds that wrote little lately (their own bucket, which every line
/// of the kind spends, let through or not, at least half full). A line refused is counted,
/// so that a line let through can say how many were left out, at most once a second. Not
/// locked: the log writer uses it under its own lock.
class LineRate {
public:
    using Clock = std::chrono::steady_clock;
    /// The kinds whose buckets are kept; when there are more, the one written longest ago
    /// gives way (its bucket is full again by then unless that many kinds wrote lately).
    static constexpr std::size_t kMaxKinds = 256;
    /// The kind of the lines of Echo: a program's console output, whose text a peer's may lead.
    static const char* const kEchoKind;

    /// The kind of a line: its first word (the message identifier, as "TQ2400I") and the
    /// words of fixed text after it, up to the first word that holds a digit, a quote, a
    /// bracket or a brace (where the line's variable part starts), at most four words and
    /// 48 bytes.
    static std::string KindOf(const std::string& text);

    /// Starts with full buckets and forgets every kind.
    void Reset();
    /// True when one more line of `kind` may go at `now`; false counts it as left out.
    /// With `perSecond` 0 every line goes.
    bool Admit(const std::string& kind, Clock::time_point now, unsigned int perSecond, unsigned int burst);
    /// When lines were left out since the last note and that note is at least a second old
    /// (or there was none): the note's text, "N, M of them KIND" (the kind left out most);
    /// then the count starts anew. Empty otherwise.
    std::string TakeLeftOut(Clock::time_point now);

private:
    struct Kind {
        TokenBucket bucket;
        uint64_t leftOut = 0;  ///< since the last note
    };

    TokenBucket _all;
    /// Lines left out of a kind that gives way stay in the count of all; only their kind
    /// is no longer named.
    RecentTable<std::string, Kind> _kinds{kMaxKinds};
    uint64_t _leftOut = 0;          ///< since the last note
    Clock::time_point _lastNote{};
    bool _noted = false;            ///< a note was given
};
