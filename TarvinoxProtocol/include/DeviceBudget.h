#pragma once

#include <atomic>
#include <cstddef>
#include <map>

namespace Tarvinox {

/// The memory peers may make the device hold, counted for the whole device: poll targets,
/// value and event subscriptions with their formats, unfinished lines, parameter-sync data
/// and transfer buffers. Each connection has its own bounds besides; this one keeps the sum
/// over all connections within reach of a small device, so that whatever the transport's
/// 1024 connections send, the device stays within 128 MiB of its idle size (the rest of
/// that room is the connections' own buffers and the books the counts leave out). Whoever
/// makes the device hold something charges it before and releases it when the thing is
/// freed; a refused charge is refused to the peer. What only passes through (a line or block
/// being received, output waiting to be written) may use the whole budget; what is kept
/// (subscriptions, polls, sync data, transfer buffers) leaves the passing room free, so that
/// a full budget still takes in the line that asks for more, to refuse it. Counts are
/// atomic: the holders may free their things on any thread.
class DeviceBudget {
public:
    /// What peers may make the device hold, in bytes.
    static constexpr std::size_t kDeviceLimit = 40u * 1024 * 1024;
    /// What kept things leave free for what passes through.
    static constexpr std::size_t kPassingRoom = 8u * 1024 * 1024;
    /// What one kept entry (a map node, a string's header, the allocator's rounding) costs
    /// beside its text, for holders that charge what they keep entry by entry.
    static constexpr std::size_t kEntryOverhead = 64;
    /// The refusal of a request the budget has no room for.
    static constexpr const char* kNoRoom = "Device memory budget exhausted.";

    /// A share of a budget, released when it is destroyed: the holder of a thing keeps one
    /// beside it, so that freeing the thing frees its share. Moves, never copies.
    class Charge {
    public:
        /// Nothing charged yet, for something kept, on `budget` (the device's by default).
        explicit Charge(DeviceBudget& budget = Device()) : _budget(&budget) {}
        /// Nothing charged yet, for something that passes through.
        static Charge Passing(DeviceBudget& budget = Device());
        ~Charge() { Clear(); }
        Charge(Charge&& other) noexcept : _budget(other._budget), _bytes(other._bytes), _passing(other._passing) {
            other._bytes = 0;
        }
        Charge& operator=(Charge&& other) noexcept;
        Charge(const Charge&) = delete;
        Charge& operator=(const Charge&) = delete;

        /// Makes the share `bytes`: a smaller one always, a larger one only when the budget
        /// has the room; false, keeping the share, when it has not.
        bool Resize(std::size_t bytes);
        /// Grows the share by `bytes`, as Resize does.
        bool Grow(std::size_t bytes) { return Resize(_bytes + bytes); }
        /// Grows the share by `bytes` whatever the budget holds: for room the caller made
        /// sure of (HasRoom) just before.
        void Add(std::size_t bytes);
        /// Makes the share `bytes` whatever the budget holds: for a thing already kept, whose
        /// room was made sure of before it was taken.
        void Settle(std::size_t bytes);
        /// Gives the whole share back.
        void Clear();
        std::size_t Bytes() const { return _bytes; }
        /// How many bytes more the share could take now.
        std::size_t Room() const { return _budget->Room(_passing); }

    private:
        DeviceBudget* _budget;  ///< not owned
        std::size_t _bytes = 0;
        bool _passing = false;
    };

    explicit DeviceBudget(std::size_t limit = kDeviceLimit, std::size_t passingRoom = kPassingRoom)
        : _limit(limit), _passingRoom(passingRoom) {}
    DeviceBudget(const DeviceBudget&) = delete;
    DeviceBudget& operator=(const DeviceBudget&) = delete;

    /// The one budget of the device (of this process), kDeviceLimit unless set.
    static DeviceBudget& Device();

    /// Counts `bytes` more when they fit within the limit (for a kept thing, the limit less
    /// the passing room); false, counting nothing, when they do not.
    bool TryCharge(std::size_t bytes, bool passing = false);
    /// Gives back bytes charged before.
    void Release(std::size_t bytes);
    /// Whether `bytes` more of something kept would fit now.
    bool HasRoom(std::size_t bytes) const;
    /// How many bytes more of something kept (or passing through) would fit now.
    std::size_t Room(bool passing = false) const;
    std::size_t Used() const { return _used.load(); }
    std::size_t Limit() const { return _limit.load(); }
    /// A new limit for later charges; what is held stays held.
    void SetLimit(std::size_t limit) { _limit.store(limit); }
    void SetPassingRoom(std::size_t room) { _passingRoom.store(room); }
    std::size_t PassingRoom() const { return _passingRoom.load(); }

private:
    /// The limit for a kept or a passing thing.
    std::size_t LimitFor(bool passing) const;

    std::atomic<std::size_t> _used{0};
    std::atomic<std::size_t> _limit;
    std::atomic<std::size_t> _passingRoom;
};

/// Makes the share of `key` among `charges` what it holds now, `held` bytes, dropping its
/// entry when it holds nothing: for holders that keep one charge per connection.
template <typename Key>
void SettleCharge(std::map<Key, DeviceBudget::Charge>& charges, const Key& key, std::size_t held) {
    if (held == 0) {
        charges.erase(key);
    } else {
        charges[key].Settle(held);
    }
}

}  // namespace Tarvinox
