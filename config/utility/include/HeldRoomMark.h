#pragma once

// A mark: a small synced file whose presence tells the next start that something was cut
// short, written where the storage may have filled meanwhile. Room for it is held
// beforehand beside it, in a file of its own (one block): the mark is written over an
// earlier mark in place, or takes that room with one rename, neither of which needs
// anything new from the storage. Once the mark is removed, its block is the room again.

#include <string>

class HeldRoomMark {
public:
    /// Whether writing the mark may take the room held for it.
    enum class Room { Take, Leave };

    /// The mark at `path`, its room at `room` (in the same folder).
    HeldRoomMark(std::string path, std::string room);

    /// Writes `text` (less than a block) as the mark, synced with its folder: over an
    /// earlier mark in place, else into the held room when `room` is Take, else as a new
    /// file (whatever other than a regular file lies at its name makes way). False, logged
    /// and with errno telling why, when it could not be written.
    bool set(const std::string& text, Room room) const;
    /// Writes `text` over the mark in place, synced: over a mark that holds a block, nothing
    /// new is taken from the storage. False, with errno telling why, when there is no mark
    /// (a regular file) or no room for the text.
    bool rewrite(const std::string& text) const;
    /// Removes the mark, whose block becomes the room unless room is held already. A
    /// failure is logged.
    void clear() const;
    /// Holds the room unless it is held already: false, logged, when the storage has none
    /// to give.
    bool holdRoom() const;
    /// Whether anything lies at the mark's name.
    bool present() const;

private:
    /// Whether the room's file is there, a regular file holding a block at least.
    bool roomHeld() const;

    std::string _path;
    std::string _room;
};
