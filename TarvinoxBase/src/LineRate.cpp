#include "LineRate.h"

#include <algorithm>

#include "TarvinoxLog.h"

const char* const LineRate::kEchoKind = "(console echo)";

namespace {

const char* const kBlanks = " \t\r\n";
/// Where the variable part of a line starts: a word holding one of these is no longer kind.
const char* const kVariable = "0123456789\"'([{<";
constexpr std::size_t kKindWords = 4;
constexpr std::size_t kKindBytes = 48;

}  // namespace

std::string LineRate::KindOf(const std::string& text) {
    std::string kind;
    std::size_t words = 0;
    for (std::size_t at = text.find_first_not_of(kBlanks); at != std::string::npos && words < kKindWords;
         at = text.find_first_not_of(kBlanks, at)) {
        std::size_t end = text.find_first_of(kBlanks, at);
        if (end == std::string::npos) end = text.size();
        const std::string word = text.substr(at, end - at);
        at = end;
        // The first word is the message identifier, digits and all.
        if (words > 0 && word.find_first_of(kVariable) != std::string::npos) break;
        if (words > 0 && kind.size() + 1 + word.size() > kKindBytes) break;
        if (words > 0) kind += ' ';
        kind += word.substr(0, kKindBytes);
        ++words;
    }
    return TarvinoxLog::Printable(kind);
}

void LineRate::Reset() {
    _all = TokenBucket();
    _kinds.Clear();
    _leftOut = 0;
    _noted = false;
}

bool LineRate::Admit(const std::string& kind, Clock::time_point now, unsigned int perSecond, unsigned int burst) {
    if (perSecond == 0) return true;
    const double kindPerSecond = std::max(1.0, perSecond / 10.0);
    const double kindBurst = burst;
    // What a kind that writes much may not take of the lines in all.
    const double reserve = burst / 10;
    Kind& entry = _kinds.Use(kind);
    entry.bucket.Refill(now, kindPerSecond, kindBurst);
    _all.Refill(now, perSecond, burst);
    const bool quiet = entry.bucket.Units() >= kindBurst / 2;
    const bool fits = entry.bucket.Units() >= 1;
    // Every line spends its kind's budget, let through or not: a kind that floods while
    // the lines in all are cut is no quiet kind.
    if (fits) entry.bucket.Spend();
    if (fits && _all.Units() >= 1 + (quiet ? 0 : reserve)) {
        _all.Spend();
        return true;
    }
    ++entry.leftOut;
    ++_leftOut;
    return false;
}

std::string LineRate::TakeLeftOut(Clock::time_point now) {
    if (_leftOut == 0 || (_noted && now - _lastNote < std::chrono::seconds(1))) return std::string();
    const std::string* mostKind = nullptr;
    uint64_t most = 0;
    _kinds.ForEach([&](const std::string& kind, Kind& entry) {
        if (entry.leftOut > most) {
            most = entry.leftOut;
            mostKind = &kind;
        }
    });
    std::string note = std::to_string(_leftOut);
    if (mostKind != nullptr) note += ", " + std::to_string(most) + " of them \"" + *mostKind + "\"";
    _kinds.ForEach([](const std::string&, Kind& entry) { entry.leftOut = 0; });
    _leftOut = 0;
    _lastNote = now;
    _noted = true;
    return note;
}
