#pragma once

// The USB sticks of the configuration transfer tests: two sticks mounted under the sticks'
// folder, the later of them the last inserted, and the names an export gives its files.

#include <ctime>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace corvanetest {

/// Where the sticks are mounted.
inline const std::string kUsb = "/var/run/usb";
/// A stick inserted before the last one.
inline const std::string kOlderStick = kUsb + "/sdb1-7";
/// The stick inserted last: its mark, 12, is above 7.
inline const std::string kLastStick = kUsb + "/sda1-12";

/// Both sticks mounted and empty, nothing else under the sticks' folder.
inline void mountEmptySticks() {
    std::filesystem::remove_all(kUsb);
    std::filesystem::create_directories(kOlderStick);
    std::filesystem::create_directories(kLastStick);
}

/// The names of the entries of `folder`.
inline std::vector<std::string> filesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    return names;
}

/// The export file names of every second from `from` to `to`.
inline std::set<std::string> exportNames(std::time_t from, std::time_t to) {
    std::set<std::string> names;
    for (std::time_t t = from; t <= to; ++t) {
        struct tm local;
        char text[80];
        localtime_r(&t, &local);
        strftime(text, sizeof text, "%d%b%Y_%H-%M-%S", &local);
        names.insert(std::string("BackupConfigFile_") + text + "_current.json");
    }
    return names;
}

}  // namespace corvanetest
