#pragma once

// Where a test runs an installed device program (galvesk, tollaver): a fresh working folder
// made current, syslog and broadcasts off for the programs it starts, and the sanitizer's
// quarantine kept small, so that memory a program freed does not count as held. Everything
// is as it was once the workplace ends.
// Header only.

#include <cstdlib>
#include <filesystem>
#include <string>

#include "TempDir.h"

namespace zqtest {

class DeviceWorkplace {
public:
    DeviceWorkplace() : _previousDirectory(std::filesystem::current_path()) {
        std::filesystem::current_path(_dir.path());
        setenv("Galvesk_Syslog", "no", 1);
        setenv("Galvesk_Broadcast", "no", 1);
        const char* asan = getenv("ASAN_OPTIONS");
        _asanOptions = asan != nullptr ? asan : "";
        SetQuarantine(16);
    }
    ~DeviceWorkplace() {
        std::filesystem::current_path(_previousDirectory);
        unsetenv("Galvesk_Syslog");
        unsetenv("Galvesk_Broadcast");
        setenv("ASAN_OPTIONS", _asanOptions.c_str(), 1);
    }
    DeviceWorkplace(const DeviceWorkplace&) = delete;
    DeviceWorkplace& operator=(const DeviceWorkplace&) = delete;

    /// The sanitizer's quarantine, in MiB, of the programs started from now on.
    void SetQuarantine(int mib) {
        setenv("ASAN_OPTIONS", (_asanOptions + ":quarantine_size_mb=" + std::to_string(mib)).c_str(), 1);
    }

private:
    TempDir _dir;
    std::filesystem::path _previousDirectory;
    std::string _asanOptions;  ///< as the test found them
};

}  // namespace zqtest
