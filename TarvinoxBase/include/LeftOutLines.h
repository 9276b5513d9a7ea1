#pragma once

#include <cstdint>
#include <string>
#include <vector>

/// The lines a log left out since it last wrote one, by cause, and the texts that say how
/// many: every line that reaches no file is counted, whatever kept it out.
class LeftOutLines {
public:
    /// What became of a line.
    enum class Outcome { kWritten, kNoRoom, kUnopened };

    /// kNoRoom for a system error saying that the disk is full (of bytes or of files, or
    /// the quota), kUnopened for any other.
    static Outcome OfError(int error);

    /// Counts `lines` left out; a line written forgets them all, as it went after the texts
    /// that told of them.
    void Tally(Outcome outcome, std::uint64_t lines = 1);
    bool Any() const { return _noRoom > 0 || _unopened > 0; }
    /// One text for each cause that left lines out: "TQ8003W Log lines left out for want of
    /// disk room (N)", "TQ8003W Log lines left out, their file could not be opened (N)",
    /// `detail` written after the count (", of \"NAME\"").
    std::vector<std::string> Texts(const std::string& detail = std::string()) const;

private:
    std::uint64_t _noRoom = 0;
    std::uint64_t _unopened = 0;
};
