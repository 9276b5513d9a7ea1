#pragma once

// Steps of the hostile-neighbour benchmark that try the device's budget as honest clients
// would, beside neighbours that fill it: a newcomer's large asks, a peer reading its
// replies slowly, subscribers reading a large publication, a peer that reads none of its
// event and log replies, and a listing. Each adds what it found wrong to `breaches` and
// says whether galvesk served it something.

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

}  // namespace hostile
