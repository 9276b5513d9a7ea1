#pragma once

// The mark that the device's files may hold more than the stored document: it lies next to
// current.json, on the same storage, from before the sinks apply a change or a new document
// until current.json holds what they applied. A power cut or a kill in between leaves it
// behind, and the next start applies the stored document again, so that the two never stay
// apart. The mark outlives the daemon and the device's run.
//
// A reset marks the same file with its kind before any sink resets its part, and the mark
// stays a reset's until the factory document replaces the stored one: a start that finds
// it completes the reset instead of applying the stored document again. A reset must
// complete on a data partition full of anything: room for its mark is held beforehand, in a
// file beside the mark that the storage keeps for it (current.json.room, see HeldRoomMark);
// where none was ever held (a start on a full partition), the reset's mark is an empty file
// beside it whose name tells the kind (current.json.reset-factory, see EmptyMark), which
// needs no room.

#include <string>

class StoredDocumentMark {
public:
    StoredDocumentMark() = delete;

    /// Writes the mark, synced with its folder, leaving the room held for a reset's; it is no
    /// reset's from then on. Over a mark already there it takes no new room: it is written in
    /// place, or, where that mark holds no room for its text, made an empty file. False,
    /// logged and with errno telling why, when it could not be written: nothing may then be
    /// applied. A reset's mark is never written over while the stored document it resets is
    /// there (EBUSY): that document is never applied again, and the next start or reset
    /// completes the reset.
    static bool set();
    /// Writes the mark of a reset of the kind `kind` ("default" or "factory") into the room
    /// held for it, or over an earlier mark, neither of which needs new room on the storage;
    /// without either, as set() does, and failing that, as the empty file of its kind, which
    /// needs no room either. False, logged and with errno telling why, when none could be
    /// written.
    static bool setReset(const std::string& kind);
    /// Removes the mark, whose storage becomes the room held for the next reset's when none
    /// is held; a failure is logged (the next start then applies the stored document once
    /// more, which changes nothing).
    static void clear();
    /// Holds room for a reset's mark unless it is held already; a failure (a full storage)
    /// is logged.
    static void holdRoom();
    /// Whether the mark is there.
    static bool present();
    /// The kind of the reset the mark tells of ("default" or "factory"), or the empty text
    /// when there is no mark or it is no reset's.
    static std::string pendingReset();
};
