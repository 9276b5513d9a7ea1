#pragma once

// What the kernel shows of a running process: its open descriptors and its resident size,
// now and at its peak.
// Header only.

#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

namespace zqtest {

/// The descriptors `pid` holds open (the entries of /proc/<pid>/fd); 0 when it cannot be
/// read.
inline std::size_t openDescriptorCount(pid_t pid) {
    std::error_code error;
    std::filesystem::directory_iterator entries("/proc/" + std::to_string(pid) + "/fd", error);
    std::size_t count = 0;
    for (; !error && entries != std::filesystem::directory_iterator(); entries.increment(error)) ++count;
    return count;
}

/// The figure in KiB of the line `key` (such as "VmRSS:") of /proc/<pid>/status; -1 when
/// not found.
inline long statusKiB(pid_t pid, const std::string& key) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string word;
    while (status >> word) {
        if (word == key) {
            long kib = -1;
            status >> kib;
            return kib;
        }
        status.ignore(4096, '\n');
    }
    return -1;
}

/// The resident size of `pid` in KiB (VmRSS); -1 when not found.
inline long residentKiB(pid_t pid) {
    return statusKiB(pid, "VmRSS:");
}

/// The largest resident size `pid` has had in KiB (VmHWM); -1 when not found.
inline long peakResidentKiB(pid_t pid) {
    return statusKiB(pid, "VmHWM:");
}

}  // namespace zqtest
