#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

/// The blocks everything under a folder takes on the folder's file system, at least 4 KiB
/// an entry (an empty file still takes a file and a name), read a slice at a time: a large
/// folder is measured across many turns, each of bounded work. Another file system mounted
/// below the folder is not entered, links are not followed.
class TreeMeasure {
public:
    /// What an entry counts for at least.
    static constexpr std::uintmax_t kEntryBytes = 4096;

    /// A measure of `root` that has read nothing yet; a root that is not there measures 0.
    explicit TreeMeasure(const std::string& root);
    TreeMeasure(const TreeMeasure&) = delete;
    TreeMeasure& operator=(const TreeMeasure&) = delete;

    /// Reads at most `entries` more entries. True once the measure ended: the whole folder
    /// read, or a folder in it could not be read (Whole() tells which).
    bool Step(std::size_t entries);
    /// Whether the measure read everything under the root.
    bool Whole() const { return _ended && _whole; }
    /// What the entries read so far take.
    std::uintmax_t Bytes() const { return _bytes; }
    /// How many entries were read so far, the root included.
    std::uintmax_t Entries() const { return _entries; }

private:
    std::filesystem::recursive_directory_iterator _it;
    dev_t _device = 0;
    bool _ended = false;
    bool _whole = true;
    std::uintmax_t _bytes = 0;
    std::uintmax_t _entries = 0;
};
