#pragma once

// Steps of the hostile-neighbour benchmark that try the device's budget as honest clients
// would, beside neighbours that fill it: a newcomer's large asks, a peer reading its
// replies slowly, subscribers reading a large publication, a peer that reads none of its
// event and log replies, and a listing; honest readers that come before peers that never
// read, a flood of "ls" beside another client, a trickling writer of a preset, and a
// controller's subscriptions beside silent connections that fill the table. Each adds what it found wrong to `breaches` and
// says whether galvesk served it something.

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

namespace hostile {

/// A newcomer sends each of `lines` in turn: each must be answered (its reply or an error
/// line) and the connection stay open.
bool LargeAsksAnswered(const std::vector<std::string>& lines, std::vector<std::string>& breaches);

/// A peer sends `line` `count` times at once, then reads at `bytesPerSecond`: it must get
/// `count` replies of at least `bytes` each, whole.
bool SlowReaderServed(const std::string& line, size_t count, size_t bytes, size_t bytesPerSecond,
                      std::vector<std::string>& breaches);

/// `readers` connections subscribe with `subscribe` and read; then another sets the value
/// with `set`: every reader must get a publication of at least `bytes`, and none be closed.
bool SubscribersServed(const std::string& subscribe, const std::string& set, size_t readers, size_t bytes,
                       std::vector<std::string>& breaches);

/// A peer that takes in next to nothing sends `line` `count` times, then reads: each line
/// must be answered (its reply or an error) and the connection stay open.
bool UnreadRepliesAnswered(const std::string& line, size_t count, std::vector<std::string>& breaches);

/// `ls` of `path` must answer a JSON object.
bool ListingAnswered(const std::string& path, std::vector<std::string>& breaches);

/// What honest peers ask first, read at about 100 kB/s, beside peers that come after them.
struct HonestReaders {
    size_t readers;
    std::string ask;       ///< what each sends at once
    std::string set;       ///< sent by another peer once they read, unless empty
    size_t lines;          ///< each must get this many lines of at least `bytes`, whole
    size_t bytes;
    size_t holders;        ///< then peers that never read each send
    std::string holding;   ///< this, at once
};
/// The readers ask, then the holders come one after another: every reader must get its
/// lines whole and stay connected.
bool ReadersBeforeHolders(const HonestReaders& honest, std::vector<std::string>& breaches);

/// `clients` peers each write `lines` "ls" of `path` at once and read nothing: another
/// client's getdevicestate must be answered within `bound`.
bool ListingsHoldNoOtherClient(const std::string& path, size_t clients, size_t lines,
                               std::chrono::milliseconds bound, std::vector<std::string>& breaches);

/// A peer writes the preset `name` one byte every 5 s: a store of it must succeed within
/// `bound`.
bool TricklingWriterGivesWay(const std::string& name, std::chrono::seconds bound, std::vector<std::string>& breaches);

/// A controller of `subscriptions` subscriptions to `path` that answer a publication every
/// 2 s, then silent connections from `sources` other addresses, `each` from each: every
/// subscription must stay and get the last publication. All are closed at the end.
bool SubscriptionsBesideSilentConnections(const std::string& path, size_t subscriptions, size_t sources, size_t each,
                                          std::vector<std::string>& breaches);

}  // namespace hostile
