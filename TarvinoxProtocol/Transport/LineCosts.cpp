#include "LineCosts.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <utility>

namespace Tarvinox {

namespace {

bool Blank(unsigned char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace

std::string LineCosts::Word(const unsigned char* data, std::size_t size) {
    constexpr std::size_t kLooked = 64;
    const std::size_t end = std::min(size, kLooked);
    std::size_t at = 0;
    while (at < end && Blank(data[at])) ++at;
    std::string word;
    // A forward header ([targets][sources]) is no word of its own: whatever paths it names,
    // the line counts as "[" and the word after it (none when the header passes the look).
    if (at < end && data[at] == '[') {
        word = "[";
        for (int group = 0; group < 2 && at < end && data[at] == '['; ++group) {
            const void* close = std::memchr(data + at, ']', end - at);
            if (close == nullptr) return word;
            at = static_cast<std::size_t>(static_cast<const unsigned char*>(close) - data) + 1;
        }
    }
    for (; at < end && word.size() < kWordLength && !Blank(data[at]) && data[at] != '{'; ++at) {
        word += static_cast<char>(std::tolower(data[at]));
    }
    return word;
}

std::size_t LineCosts::WorkBytes(const unsigned char* data, std::size_t size) {
    return static_cast<std::size_t>(std::count_if(data, data + size, [](unsigned char c) { return !Blank(c); }));
}

double LineCosts::Expected(const std::string& word) const {
    const auto found = _costs.find(word);
    return found == _costs.end() ? 0.0 : found->second;
}

void LineCosts::Learn(const std::string& word, double seconds) {
    if (seconds < kLong) _cheapLine += (seconds - _cheapLine) / kCheapLinesAveraged;
    const auto found = _costs.find(word);
    if (found != _costs.end()) {
        // Half what it took lately, half what it took now: a word whose lines became
        // cheap is dropped after a few of them.
        found->second = (found->second + seconds) / 2;
        if (found->second < kLong) _costs.erase(found);
        return;
    }
    if (seconds < kLong) return;
    if (_costs.size() >= kWords) {
        // Full: the cheapest kept word gives way to a costlier one.
        const auto cheapest = std::min_element(_costs.begin(), _costs.end(),
                                               [](const auto& a, const auto& b) { return a.second < b.second; });
        if (cheapest->second >= seconds) return;
        _costs.erase(cheapest);
    }
    _costs.emplace(word, seconds);
}

}  // namespace Tarvinox
