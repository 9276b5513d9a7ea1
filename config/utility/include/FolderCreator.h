#pragma once

// Makes folders as "mkdir -p" does, but with the mode given whatever the process's umask: a
// folder the daemon or a sink makes is never group- or world-writable.

#include <string>
#include <sys/types.h>

class FolderCreator {
public:
    FolderCreator() = delete;

    /// The mode of the folders made, unless a caller needs another.
    static constexpr mode_t FOLDER_MODE = 0755;
    /// The mode of a folder that holds private keys.
    static constexpr mode_t PRIVATE_FOLDER_MODE = 0700;

    /// Makes `path` and every missing folder above it, each with exactly `mode`; folders
    /// that exist (links to folders included, as for "mkdir -p") are left as they are.
    /// True when `path` is a folder afterwards; false, logged and with errno telling why,
    /// when it could not be made.
    static bool create(const std::string& path, mode_t mode = FOLDER_MODE);
};
