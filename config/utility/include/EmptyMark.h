#pragma once

// A mark whose presence alone tells the next start that something was cut short: an empty
// synced file. It takes a name and an inode on its storage but no data block, so a storage
// whose blocks are all taken still gives it room.

#include <string>

class EmptyMark {
public:
    /// The mark at `path`.
    explicit EmptyMark(std::string path);

    /// Makes the mark, synced with its folder. A regular file there is a mark already and
    /// stays as it is; anything else there makes way (removed, never through a link). False,
    /// logged and with errno telling why, when it could not be made.
    bool set() const;
    /// Whether anything lies at the mark's name.
    bool present() const;
    /// Whether a regular file lies at the mark's name, as set() leaves it.
    bool made() const;
    /// Removes whatever lies at the mark's name (a link itself, never what it names), the
    /// removal synced with its folder. A failure is logged.
    void clear() const;

private:
    std::string _path;
};
