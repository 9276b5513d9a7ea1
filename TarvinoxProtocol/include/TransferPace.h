#pragma once

#include <chrono>
#include <cstdint>

namespace Tarvinox {

/// Whether a file transfer moves on enough to keep its file: every kFloorBytes of it (the
/// rest of it, when less remains) must move within kWindow. Counted in bytes, not blocks: a
/// peer that sends a block of one byte now and then, or acknowledges one block of a
/// getfile now and then, falls behind and its transfer ends, so that it holds its file (a
/// preset, say) no longer than kWindow past its last real progress.
class TransferPace {
public:
    using Clock = std::chrono::steady_clock;
    /// The time in which a transfer must move kFloorBytes.
    static constexpr std::chrono::seconds kWindow{30};
    /// What must move within each kWindow: four of the largest blocks, so that a peer
    /// moving one block at a time must keep moving.
    static constexpr uint64_t kFloorBytes = 256 * 1024;

    /// A transfer of unknown length that begins now.
    TransferPace() : TransferPace(Clock::now(), 0) {}
    /// A transfer of `length` bytes in all (0 when not known) that begins at `now`.
    TransferPace(Clock::time_point now, uint64_t length) : _began(now), _since(now), _length(length) {}

    /// `transferred` bytes of it in all had moved at `now`.
    void Moved(uint64_t transferred, Clock::time_point now);
    /// Whether it fell behind at `now`: what it had to move since its last step did not
    /// move within kWindow.
    bool Behind(Clock::time_point now) const { return now - _since >= kWindow; }
    /// When it began.
    Clock::time_point Began() const { return _began; }

private:
    Clock::time_point _began;
    Clock::time_point _since;  ///< when it last moved what it had to
    uint64_t _at = 0;          ///< what had moved then
    uint64_t _length;
};

}  // namespace Tarvinox
