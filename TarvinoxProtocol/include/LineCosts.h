#pragma once

#include <cstddef>
#include <string>
#include <unordered_map>

namespace Tarvinox {

/// What the lines of each leading word (`ls`, `get`) took lately, kept for the few words
/// whose lines take long: a connection whose next line is of such a word is known to ask
/// for that much work before its line runs. Words whose lines take little are not kept;
/// at most kWords are, the costliest. Used on one event loop's thread.
class LineCosts {
public:
    /// A line that takes at least this long, in seconds, has its word kept.
    static constexpr double kLong = 0.001;
    /// At most this many words are kept.
    static constexpr std::size_t kWords = 32;
    /// The longest word told apart; a longer one is cut to it.
    static constexpr std::size_t kWordLength = 16;
    /// What a line of a word not kept is taken to take before any was measured, in seconds.
    static constexpr double kCheapLine = 0.00002;
    /// How many of the last cheap lines the cost of one is averaged over, about.
    static constexpr double kCheapLinesAveraged = 64;

    /// The leading word of the line at `data`, lower-cased: what comes before its first
    /// blank or brace, after the blanks that precede it (looked for in the first 64 bytes).
    /// A line under a forward header has "[" and the word after the header, whatever paths
    /// the header names: peers cannot make new words of one by naming other paths.
    static std::string Word(const unsigned char* data, std::size_t size);
    /// How many of the `size` bytes at `data` are not blanks (spaces, tabs, line ends):
    /// blank lines, and the blanks between a line's parts, make no work.
    static std::size_t WorkBytes(const unsigned char* data, std::size_t size);
    /// What a line of `word` is expected to take, in seconds: 0 for a word not kept.
    double Expected(const std::string& word) const;
    /// A line of `word` took `seconds`.
    void Learn(const std::string& word, double seconds);
    /// What a line of a word not kept took lately, on average: what each of a connection's
    /// lines waiting behind its next one is taken to cost, so that a thousand cheap lines
    /// ask for the work of a thousand lines from a connection's first read on.
    double CheapLine() const { return _cheapLine; }

private:
    std::unordered_map<std::string, double> _costs;  ///< of the words whose lines take long
    double _cheapLine = kCheapLine;
};

}  // namespace Tarvinox
