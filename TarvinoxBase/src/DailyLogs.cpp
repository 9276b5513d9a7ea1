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

bool DailyLogs::Begin(const Naming& naming, const std::string& day, unsigned int days, std::uintmax_t bytes) {
    const std::string name = FileName(naming, day);
    if (name == _begun) return false;
    _begun = name;
    std::uintmax_t held = 0;
    std::vector<Day> others = OtherDays(naming, day, held);
    for (auto oldest = others.begin(); oldest != others.end(); ++oldest) {
        const auto left = static_cast<std::size_t>(others.end() - oldest);
        if (left <= days && held <= bytes) break;
        Remove(*oldest);
        held -= oldest->bytes;
    }
    return true;
}

bool DailyLogs::RemoveOldest(const Naming& naming, const std::string& day) {
    std::uintmax_t held = 0;
    const std::vector<Day> others = OtherDays(naming, day, held);
    if (others.empty()) return false;
    Remove(others.front());
    return true;
}

std::uintmax_t DailyLogs::OtherBytes(const Naming& naming, const std::string& day) {
    std::uintmax_t held = 0;
    std::uintmax_t others = 0;
    for (const Day& other : OtherDays(naming, day, held)) others += other.bytes;
    return others;
}

std::vector<DailyLogs::Day> DailyLogs::OtherDays(const Naming& naming, const std::string& day,
                                                 std::uintmax_t& bytes) {
    bytes = 0;
    const std::string head = naming.prefix.empty() ? std::string() : naming.prefix + naming.separator;
    const std::string tail = naming.suffix.empty() ? std::string() : naming.separator + naming.suffix;
    const std::string folder = naming.directory.empty() ? std::string(".") : naming.directory;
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
    }
    std::vector<Day> days;
    for (auto& entry : found) {
        if (entry.first < day) days.push_back(std::move(entry.second));
    }
    for (auto& entry : found) {
        if (entry.first > day) days.push_back(std::move(entry.second));
    }
    return days;
}

void DailyLogs::Remove(const Day& day) {
    for (const std::string& file : day.files) std::remove(file.c_str());
}
