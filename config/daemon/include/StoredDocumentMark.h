#pragma once

// The mark that the device's files may hold more than the stored document: it lies next to
// current.json, on the same storage, from before the sinks apply a change or a new document
// until current.json holds what they applied. A power cut or a kill in between leaves it
// behind, and the next start applies the stored document again, so that the two never stay
// apart. The mark outlives the daemon and the device's run.

class StoredDocumentMark {
public:
    StoredDocumentMark() = delete;

    /// Writes the mark (atomically, synced with its folder). False, logged and with errno
    /// telling why, when it could not be written: nothing may then be applied.
    static bool set();
    /// Removes the mark; a failure is logged (the next start then applies the stored
    /// document once more, which changes nothing).
    static void clear();
    /// Whether the mark is there.
    static bool present();
};
