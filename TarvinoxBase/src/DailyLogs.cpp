#include "DailyLogs.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <map>
#include <system_error>

#include "FileRotation.h"

namespace {

constexpr std::size_t kDayDigits = 8;

}  // namespace

std::string DailyLogs::FileName(const Naming& naming, const std::string& day) {
    std::string name;
    if (!naming.directory.empty()) name += naming.directory + "/";
    if (!naming.prefix.empty()) name += naming.prefix + naming.separator;
    name += day;
    if (!naming.suffix.empty()) name += naming.separator + naming.suffix;
    return name;
}

bool DailyLogs::Begin(const Naming& naming, const std::string& day, unsigned int days, std::uintmax_t bytes,
                      std::time_t now) {
    const std::string name = FileName(naming, day);
    if (name == _begun) return false;
    _begun = name;
    std::uintmax_t held = 0;
    _others = OtherDays(naming, day, held);
    // Written after now: the clock went back, and these files hold the newest lines before
    // the day begun. They stay, and count among the days kept.
    const auto later = std::stable_partition(_others.begin(), _others.end(),
                                             [now](const Day& other) { return other.written <= now; });
    const std::size_t kept = static_cast<std::size_t>(_others.end() - later);
    _others.erase(later, _others.end());
    _otherBytes = 0;
    for (const Day& other : _others) _otherBytes += other.bytes;
    while (!_others.empty() && (_others.size() + kept > days || held > bytes)) {
        held -= _others.front().bytes;
        RemoveOldest();
    }
    return true;
}

bool DailyLogs::RemoveOldest() {
    if (_others.empty()) return false;
    Remove(_others.front());
    _otherBytes -= _others.front().bytes;
    _others.erase(_others.begin());
    return true;
}

bool DailyLogs::MakeRoom(std::size_t adding, const FileRotation::Balance& balance) {
    const auto wanted = static_cast<std::intmax_t>(adding);
    std::intmax_t room = balance();
    if (room >= wanted) {
        _freedForOthers = false;
        return true;
    }
    // Asked first: earlier days are given up only for a line they make room for.
    std::intmax_t frees = 0;
    for (const Day& other : _others) frees += static_cast<std::intmax_t>(other.frees);
    if (_freedForOthers || room + frees < wanted) return false;
    while (room < wanted && !_others.empty()) {
        const auto freeing = static_cast<std::intmax_t>(_others.front().frees);
        RemoveOldest();
        const std::intmax_t now = balance();
        // Another program takes what is freed: no more days go until a line fits again.
        if (now < room + freeing / 2) {
            _freedForOthers = now < wanted;
            return !_freedForOthers;
        }
        room = now;
    }
    return room >= wanted;
}

std::vector<DailyLogs::Day> DailyLogs::OtherDays(const Naming& naming, const std::string& day,
                                                 std::uintmax_t& bytes) {
    bytes = 0;
    // What comes before the day, folders included: a prefix may name a folder of its own.
    std::string lead = naming.directory.empty() ? std::string() : naming.directory + "/";
    if (!naming.prefix.empty()) lead += naming.prefix + naming.separator;
    const std::size_t slash = lead.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : lead.substr(0, slash);
    const std::string head = slash == std::string::npos ? lead : lead.substr(slash + 1);
    const std::string tail = naming.suffix.empty() ? std::string() : naming.separator + naming.suffix;
    std::map<std::string, Day> found;
    std::error_code error;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (name.size() < head.size() + kDayDigits + tail.size() || name.compare(0, head.size(), head) != 0)
            continue;
        const std::string date = name.substr(head.size(), kDayDigits);
        if (!std::all_of(date.begin(), date.end(), [](unsigned char c) { return std::isdigit(c) != 0; })) continue;
        const std::string rest = name.substr(head.size() + kDayDigits);
        if (rest != tail && rest != FileRotation::OlderName(tail)) continue;
        // Only the log's own files: a link or a folder of that name stays.
        struct stat status {};
        const std::string path = it->path().string();
        if (::lstat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) continue;
        const auto size = static_cast<std::uintmax_t>(status.st_size);
        bytes += size;
        if (date == day) continue;
        Day& entry = found[date];
        entry.day = date;
        entry.files.push_back(path);
        entry.bytes += size;
        entry.frees += FileRotation::Frees(path);
        entry.written = std::max(entry.written, status.st_mtime);
    }
    std::vector<Day> days;
    for (auto& entry : found) days.push_back(std::move(entry.second));
    // By what was written last, not by the name: a day named by a clock that was ahead is
    // not the newest for it.
    std::stable_sort(days.begin(), days.end(), [](const Day& a, const Day& b) { return a.written < b.written; });
    return days;
}

void DailyLogs::Remove(const Day& day) {
    for (const std::string& file : day.files) std::remove(file.c_str());
}
