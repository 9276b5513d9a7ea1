#pragma once

// The store's hash links, which c_rehash makes: it first removes every hash link in the
// store, the system's own included, and then makes them again. Cut in between (a power
// cut, a kill), it leaves a store that trusts next to nothing, and nothing else would make
// the links again. So a synced mark lies in the sink's data folder from before a pass
// changes the store until c_rehash has run to its end and its links are synced; a start
// that finds the mark rehashes the store before anything else. Only the mark's presence
// counts: it is an empty file, which takes no room on the storage, so that a reset goes
// through such a pass on a data partition full of anything.

class StoreRehash {
public:
    StoreRehash() = delete;

    /// Marks the store's links as about to change: true; false, logged, when the mark
    /// could not be written (nothing may then change in the store).
    static bool mark();
    /// Runs c_rehash over the store; once it succeeded, every certificate file of the store
    /// is found through the links (StoreTrust) and the links are synced, removes the mark.
    /// True when all that holds; false, logged, with the mark left for the next start (or
    /// the next pass) to rehash again.
    static bool run();
    /// Rehashes the store when a mark was left behind: true when there was none or the
    /// rehash succeeded.
    static bool completeLeftOver();
};
