#pragma once

// What the kernel shows of a running process: its open descriptors and its resident size.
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

/// The resident size of `pid` in KiB (VmRSS of /proc/<pid>/status); -1 when not found.
inline long residentKiB(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string key;
    while (status >> key) {
        if (key == "VmRSS:") {
            long kib = -1;
            status >> kib;
            return kib;
        }
        status.ignore(4096, '\n');
    }
    return -1;
}

}  // namespace zqtest
