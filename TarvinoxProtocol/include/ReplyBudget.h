#pragma once

#include <chrono>
#include <cstddef>
#include <map>
#include <string>

namespace Tarvinox {

/// What discovery may send in answer to datagrams. Any host may send a datagram from any
/// address, so an answer is what a flood of small requests could aim at a third party: each
/// kind of answer has a bucket of bytes that refills at kBytesPerSecond up to kBurstBytes,
/// and an answer that does not fit is dropped. A burst of any size, from any number of
/// senders, brings back at most kBurstBytes and kBytesPerSecond a second of each kind,
/// while a single request, even one answered by a datagram of the largest size, is answered.
/// A flood of one kind spends only that kind's budget. Not thread-safe.
class ReplyBudget {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::size_t kBytesPerSecond = 3000;
    /// Room for two answers of the largest datagram.
    static constexpr std::size_t kBurstBytes = 3000;

    /// Whether `bytes` more of answers of `kind` may go at `now`; when so, they are spent.
    bool Take(const std::string& kind, std::size_t bytes, Clock::time_point now);

private:
    struct Bucket {
        double bytes = kBurstBytes;  ///< what may still go
        Clock::time_point at;        ///< when `bytes` was last worked out
    };
    /// By kind; the kinds are the few words discovery answers with.
    std::map<std::string, Bucket> _buckets;
};

}  // namespace Tarvinox
