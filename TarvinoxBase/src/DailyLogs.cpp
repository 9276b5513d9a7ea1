#include "DailyLogs.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <utility>

#include "FileRotation.h"
#include "RegularFile.h"

namespace {

constexpr std::size_t kDayDigits = 8;

/// What comes before the day: the name of the folder holding the files, and what their
/// names begin with in it. A prefix may name a folder of its own.
std::pair<std::string, std::string> Lead(const DailyLogs::Naming& naming) {
    std::string lead = naming.directory.empty() ? std::string() : naming.directory + "/";
    if (!naming.prefix.empty()) lead += naming.prefix + naming.separator;
    const std::size_t slash = lead.rfind('/');
    if (slash == std::string::npos) return {".", lead};
    return {slash == 0 ? "/" : lead.substr(0, slash), lead.substr(slash + 1)};
}

/// What comes after the day.
std::string Tail(const DailyLogs::Naming& naming) {
    return naming.suffix.empty() ? std::string() : naming.separator + naming.suffix;
}

}  // namespace

std::string DailyLogs::FileName(const Naming& naming, const std::string& day) {
    std::string name;
    if (!naming.directory.empty()) name += naming.directory + "/";
    if (!naming.prefix.empty()) name += naming.prefix + naming.separator;
    name += day;
    if (!naming.suffix.empty()) name += naming.separator + naming.suffix;
    return name;
}

std::string DailyLogs::FolderName(const Naming& naming) {
    return Lead(naming).first;
}

std::string DailyLogs::NameIn(const Naming& naming, const std::string& day) {
    return Lead(naming).second + day + Tail(naming);
}

bool DailyLogs::Begin(const Naming& naming, const std::string& day, unsigned int days, std::uintmax_t bytes,
                      std::time_t now) {
    const std::string name = FileName(naming, day);
    // A folder opened anew is read anew, whatever day began in the one before.
    if (!_folder.Hold(FolderName(naming))) _begun.clear();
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
                                                 std::uintmax_t& bytes) const {
    bytes = 0;
    const std::string head = Lead(naming).second;
    const std::string tail = Tail(naming);
    // Read through a descriptor of its own: the one held is not moved through the folder.
    const int descriptor = _folder.OpenFolder(".");
    DIR* const folder = descriptor >= 0 ? ::fdopendir(descriptor) : nullptr;
    if (folder == nullptr) {
        if (descriptor >= 0) ::close(descriptor);
        return {};
    }
    std::map<std::string, Day> found;
    while (const dirent* it = ::readdir(folder)) {
        const std::string name = it->d_name;
        if (name.size() < head.size() + kDayDigits + tail.size() || name.compare(0, head.size(), head) != 0)
            continue;
        const std::string date = name.substr(head.size(), kDayDigits);
        if (!std::all_of(date.begin(), date.end(), [](unsigned char c) { return std::isdigit(c) != 0; })) continue;
        const std::string rest = name.substr(head.size() + kDayDigits);
        if (rest != tail && rest != FileRotation::OlderName(tail)) continue;
        // Only the log's own files: a link or a folder of that name stays.
        struct stat status {};
        if (::fstatat(descriptor, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(status.st_mode))
            continue;
        const auto size = static_cast<std::uintmax_t>(status.st_size);
        bytes += size;
        if (date == day) continue;
        Day& entry = found[date];
        entry.day = date;
        entry.files.push_back(name);
        entry.bytes += size;
        entry.frees += FileRotation::Frees(descriptor, name);
        entry.written = std::max(entry.written, status.st_mtime);
    }
    ::closedir(folder);
    std::vector<Day> days;
    for (auto& entry : found) days.push_back(std::move(entry.second));
    // By what was written last, not by the name: a day named by a clock that was ahead is
    // not the newest for it.
    std::stable_sort(days.begin(), days.end(), [](const Day& a, const Day& b) { return a.written < b.written; });
    return days;
}

void DailyLogs::Remove(const Day& day) const {
    for (const std::string& file : day.files) RegularFile::Remove(_folder.Descriptor(), file);
}
