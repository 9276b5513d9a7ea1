#pragma once

// What the kernel shows of a running process: its open descriptors and its resident size,
// now and at its peak; and what the test program's own heap holds. Header only.

#include <malloc.h>
#include <sys/types.h>

// What the process holds is counted by the address sanitizer's allocator, when it is there
// (the C library's count does not see it).
#if defined(__SANITIZE_ADDRESS__)
#define ZQ_TEST_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZQ_TEST_ADDRESS_SANITIZER 1
#endif
#endif
#ifdef ZQ_TEST_ADDRESS_SANITIZER
#include <sanitizer/allocator_interface.h>
#endif

#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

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

/// The files `pid` holds open that no name leads to any more (their /proc/<pid>/fd links
/// end in " (deleted)"); with `under`, only those that were in that folder (a test program
/// also holds what its runner left open to it, which the runner may remove meanwhile).
inline std::vector<std::string> removedFilesHeld(pid_t pid, const std::string& under = std::string()) {
    std::vector<std::string> removed;
    std::error_code error;
    std::filesystem::directory_iterator entries("/proc/" + std::to_string(pid) + "/fd", error);
    for (; !error && entries != std::filesystem::directory_iterator(); entries.increment(error)) {
        std::error_code unread;
        const std::string target = std::filesystem::read_symlink(entries->path(), unread).string();
        if (target.find(" (deleted)") != std::string::npos && target.compare(0, under.size(), under) == 0)
            removed.push_back(target);
    }
    return removed;
}

/// A size in KiB that /proc/<pid>/status shows under `key` ("VmRSS:"); -1 when not found.
inline long statusKiB(pid_t pid, const std::string& key) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string name;
    while (status >> name) {
        if (name == key) {
            long kib = -1;
            status >> kib;
            return kib;
        }
        status.ignore(4096, '\n');
    }
    return -1;
}

/// The resident size of `pid` in KiB (VmRSS); -1 when not found.
inline long residentKiB(pid_t pid) { return statusKiB(pid, "VmRSS:"); }

/// The largest resident size of `pid` in KiB since it started or since the last
/// resetPeakResident (VmHWM); -1 when not found.
inline long peakResidentKiB(pid_t pid) { return statusKiB(pid, "VmHWM:"); }

/// Starts the peak resident size of `pid` over from its size now; false when the kernel
/// does not let this process.
inline bool resetPeakResident(pid_t pid) {
    std::ofstream clear("/proc/" + std::to_string(pid) + "/clear_refs");
    clear << "5";
    clear.flush();
    return static_cast<bool>(clear);
}

/// The bytes this process's heap holds now, in blocks allocated and not yet freed (blocks
/// freed and kept aside by a sanitizer do not count).
inline std::size_t heapInUse() {
#ifdef ZQ_TEST_ADDRESS_SANITIZER
    return __sanitizer_get_current_allocated_bytes();
#else
    return mallinfo2().uordblks;
#endif
}

/// The resident size of `pid` in KiB once two readings half a second apart differ by less
/// than a MiB (within 10 s): the process has taken in what was sent to it.
inline long settledResidentKiB(pid_t pid) {
    long size = residentKiB(pid);
    for (int look = 0; look < 20; ++look) {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        const long now = residentKiB(pid);
        if (std::labs(now - size) < 1024) return now;
        size = now;
    }
    return size;
}

}  // namespace zqtest
