#include "ReplyBudget.h"

#include <algorithm>

#include "IOstrelLibrary.h"

namespace Tarvinox {

static_assert(ReplyBudget::kBurstBytes >= IOstrelLibrary::kMaxDatagramReply,
              "a single request must be answered whatever the size of its answer");

bool ReplyBudget::Take(const std::string& kind, std::size_t bytes, Clock::time_point now) {
    auto found = _buckets.find(kind);
    if (found == _buckets.end()) found = _buckets.emplace(kind, Bucket{kBurstBytes, now}).first;
    Bucket& bucket = found->second;
    if (now > bucket.at) {
        const double seconds = std::chrono::duration<double>(now - bucket.at).count();
        bucket.bytes = std::min<double>(kBurstBytes, bucket.bytes + seconds * kBytesPerSecond);
        bucket.at = now;
    }
    if (static_cast<double>(bytes) > bucket.bytes) return false;
    bucket.bytes -= static_cast<double>(bytes);
    return true;
}

}  // namespace Tarvinox
