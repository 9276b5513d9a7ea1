/*
 * Counts the log lines that were not written, apart by cause, and words a warning for each count
 * above zero. A written outcome clears both counts, so the texts have to be taken before it is
 * tallied.
 */
#include "LeftOutLines.h"

#include <cerrno>

// A spent quota counts as a full disk; other errors fall under the unopened count.
LeftOutLines::Outcome LeftOutLines::OfError(int error) {
    return error == ENOSPC || error == EDQUOT ? Outcome::kNoRoom : Outcome::kUnopened;
}

void LeftOutLines::Tally(Outcome outcome, std::uint64_t lines) {
    switch (outcome) {
    case Outcome::kWritten:
        _noRoom = 0;
        _unopened = 0;
        break;
    case Outcome::kNoRoom:
        _noRoom += lines;
        break;
    case Outcome::kUnopened:
        _unopened += lines;
        break;
    }
}

std::vector<std::string> LeftOutLines::Texts(const std::string& detail) const {
    std::vector<std::string> texts;
    if (_noRoom > 0)
        texts.push_back("TQ8003W Log lines left out for want of disk room (" + std::to_string(_noRoom) + detail + ")");
    if (_unopened > 0) {
        texts.push_back("TQ8003W Log lines left out, their file could not be opened (" + std::to_string(_unopened) +
                        detail + ")");
    }
    return texts;
}
