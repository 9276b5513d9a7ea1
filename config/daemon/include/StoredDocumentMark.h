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
// file beside the mark that the storage keeps for it (current.json.room, see HeldRoomMark).

#include <string>

class StoredDocumentMark {
public:
    StoredDocumentMark() = delete;

    /// Writes the mark (synced with its folder; over an earlier mark in place, which needs no
    /// new room), leaving the room held for a reset's. False, logged and with errno telling
    /// why, when it could not be written: nothing may then be applied.
    static bool set();
    /// Writes the mark of a reset of the kind `kind` ("default" or "factory") into the room
    /// held for it, or over an earlier mark, neither of which needs new room on the storage;
    /// without either, as set() does.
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
