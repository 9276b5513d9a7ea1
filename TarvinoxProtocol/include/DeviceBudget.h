#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "ConnectionHandle.h"

namespace Tarvinox {

class SharedBytes;

/// The memory peers may make the device hold, counted for the whole device: poll targets,
/// value and event subscriptions with their formats, unfinished lines, parameter-sync data,
/// transfer buffers, and output and commands waiting to go out. Each connection has its own
/// bounds besides; this one keeps the sum over all connections within reach of a small
/// device, so that whatever the transport's 1024 connections send, the device stays within
/// 128 MiB of its idle size (the rest of that room is the connections' own buffers and the
/// books the counts leave out). Whoever makes the device hold something charges it before
/// and releases it when the thing is freed; a refused charge is refused to the peer.
///
/// What is kept (subscriptions, polls, sync data, transfer buffers) leaves the passing room
/// free, so that a full budget still takes in the line that asks for more, to refuse it.
/// What only passes through (a line or block being received, output waiting to be written)
/// may use the whole budget, and is held for a connection: each connection enrolled as a
/// Holder counts what it holds of it. When a charge finds the budget full of what passes
/// through, connections are closed rather than the charge refused, those whose output has
/// not moved for longest first: a group of peers that never finish a line or never read
/// cannot shut a newcomer out, and a peer reading its replies is closed only after every
/// peer that reads nothing. A connection is closed only for what closing it frees (a copy
/// shared with connections that stay is freed by none of them), never for nothing, and
/// never for a charge that would not fit even then. A connection that holds something
/// itself closes only connections whose output stood still longer than its own and that
/// hold more than it does. Until a closed
/// holder's memory is back, charges may pass the limit by what it still holds, at most
/// kClosingGrace. Room tells what TryCharge would take, to the byte.
///
/// Counts are atomic: the holders may free their things on any thread. Charges that grow
/// are made on the transport's thread, where the connections are closed.
class DeviceBudget {
public:
    /// What peers may make the device hold, in bytes.
    static constexpr std::size_t kDeviceLimit = 40u * 1024 * 1024;
    /// What kept things leave free for what passes through.
    static constexpr std::size_t kPassingRoom = 8u * 1024 * 1024;
    /// The most the budget passes its limit by while closed holders give their memory back.
    static constexpr std::size_t kClosingGrace = 4u * 1024 * 1024;
    /// What one kept entry (a map node, a string's header, the allocator's rounding) costs
    /// beside its text, for holders that charge what they keep entry by entry.
    static constexpr std::size_t kEntryOverhead = 64;
    /// The refusal of a request the budget has no room for.
    static constexpr const char* kNoRoom = "Device memory budget exhausted.";

    class Holder;

    /// A share of a budget, released when it is destroyed: the holder of a thing keeps one
    /// beside it, so that freeing the thing frees its share. Moves, never copies.
    class Charge {
    public:
        /// Nothing charged yet, for something kept, on `budget` (the device's by default).
        explicit Charge(DeviceBudget& budget = Device()) : _budget(&budget) {}
        /// Nothing charged yet, for something that passes through, held for `holder` (may be
        /// null: for no connection that can be closed).
        static Charge Passing(DeviceBudget& budget = Device(), std::shared_ptr<Holder> holder = nullptr);
        /// Passing, for what `holder`'s connection sends (a line, a block): see TryCharge.
        static Charge Inbound(DeviceBudget& budget, std::shared_ptr<Holder> holder);
        /// Inbound, held for `connection`'s holder, if it is enrolled in the device's budget.
        static Charge PassingFor(ConnectionHandle connection);
        ~Charge() { Clear(); }
        Charge(Charge&& other) noexcept
            : _budget(other._budget),
              _holder(std::move(other._holder)),
              _bytes(other._bytes),
              _passing(other._passing),
              _inbound(other._inbound) {
            other._bytes = 0;
        }
        Charge& operator=(Charge&& other) noexcept;
        Charge(const Charge&) = delete;
        Charge& operator=(const Charge&) = delete;

        /// Makes the share `bytes`: a smaller one always, a larger one only when the budget
        /// has the room (or made it, see TryCharge); false, keeping the share, when it has not.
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
        std::size_t Room() const { return _budget->Room(_passing, _holder.get()); }

    private:
        /// Counts `bytes` more, to the holder too.
        void Count(std::size_t bytes);

        DeviceBudget* _budget;  ///< not owned
        std::shared_ptr<Holder> _holder;  ///< null: held for no connection
        std::size_t _bytes = 0;
        bool _passing = false;
        bool _inbound = false;  ///< for what the connection sends (PassingFor)
    };

    explicit DeviceBudget(std::size_t limit = kDeviceLimit, std::size_t passingRoom = kPassingRoom)
        : _limit(limit), _passingRoom(passingRoom) {}
    DeviceBudget(const DeviceBudget&) = delete;
    DeviceBudget& operator=(const DeviceBudget&) = delete;

    /// The one budget of the device (of this process), kDeviceLimit unless set.
    static DeviceBudget& Device();

    /// Counts `bytes` more when they fit: a kept thing within the limit less the passing
    /// room (counting kept things only) and within the limit; a passing one within the
    /// limit. When only the limit stands in the way, closes the connections that may give
    /// way to `asking` (may be null; never closed), whose output stood still longest first,
    /// until the bytes fit within the limit and what the closing connections free (at most
    /// kClosingGrace); of those, only the ones whose closing frees something. False,
    /// counting nothing and closing nobody, when they would not fit even so.
    /// An `inbound` charge (what a connection sends: a line, a block) closes a holder of
    /// what its own connection sent only when it holds more than `asking` would with these
    /// bytes, so a line that keeps growing past the budget closes its own connection; a
    /// holder of nothing but output that stood still since before `asking`'s moved gives
    /// way to it whatever its size.
    bool TryCharge(std::size_t bytes, bool passing = false, const Holder* asking = nullptr, bool inbound = false);
    /// Gives back bytes charged before, as kept or passing.
    void Release(std::size_t bytes, bool passing = false);
    /// Whether `bytes` more of something kept fit now, closing holders of what passes
    /// through to make room as TryCharge does.
    bool HasRoom(std::size_t bytes);
    std::size_t Used() const { return _kept.load() + _passing.load(); }
    /// How many bytes more of something kept (or passing through, for `asking`, which may
    /// be null) TryCharge would take now: what the limit leaves, and what closing the
    /// holders that may give way to `asking` would free.
    std::size_t Room(bool passing = false, const Holder* asking = nullptr) const;
    std::size_t Limit() const { return _limit.load(); }
    /// A new limit for later charges; what is held stays held.
    void SetLimit(std::size_t limit) { _limit.store(limit); }
    void SetPassingRoom(std::size_t room) { _passingRoom.store(room); }
    std::size_t PassingRoom() const { return _passingRoom.load(); }

    /// Enrolls `connection`, whose holder counts what passing charges hold for it; `close`
    /// ends the connection, on the charging thread, once, when the budget needs its room.
    /// A connection enrolled again gets a new holder in place of the old one.
    std::shared_ptr<Holder> Enroll(ConnectionHandle connection, std::function<void()> close);
    /// Forgets `holder`: its connection is gone, and so is what it held.
    void Withdraw(const Holder& holder);
    /// The enrolled holder of `connection`, or null.
    std::shared_ptr<Holder> HolderOf(ConnectionHandle connection) const;

private:
    class Freeing;

    /// Under `_lock`: whether `bytes` more of the kind fit, with `grace` past the limit.
    bool Fits(std::size_t bytes, bool passing, std::size_t grace) const;
    /// Under `_lock`: the holders that may be closed for `asking`, whose output stood
    /// still longest first.
    std::vector<Holder*> Candidates(const Holder* asking, std::size_t inbound = 0) const;
    /// Under `_lock`: what the holders being closed will free.
    void AddClosing(Freeing& freeing) const;

    std::atomic<std::size_t> _kept{0};
    std::atomic<std::size_t> _passing{0};
    std::atomic<std::size_t> _limit;
    std::atomic<std::size_t> _passingRoom;
    mutable std::mutex _lock;  ///< for the decision to charge, and the holders
    std::map<ConnectionHandle, std::shared_ptr<Holder>> _holders;
};

/// What one connection holds of what passes through: its own passing charges, and the
/// copies charged once for all that hold them (HoldShared, LetShared), with when its output
/// last moved.
class DeviceBudget::Holder {
public:
    Holder(const Holder&) = delete;
    Holder& operator=(const Holder&) = delete;

    /// Everything it holds, shared copies whole.
    std::size_t Held() const { return _own.load() + _shared.load(); }
    /// Counts `bytes` of its own passing charges; `inbound` for what its connection sent.
    void Hold(std::size_t bytes, bool inbound = false) {
        _own.fetch_add(bytes);
        if (inbound) _inbound.fetch_add(bytes);
    }
    /// No longer counts `bytes` given to Hold.
    void Let(std::size_t bytes, bool inbound = false) {
        _own.fetch_sub(bytes);
        if (inbound) _inbound.fetch_sub(bytes);
    }
    /// Counts a shared copy it holds (once for each time it holds it); the copy outlives
    /// the hold.
    void HoldShared(const SharedBytes& copy);
    /// No longer counts a copy given to HoldShared.
    void LetShared(const SharedBytes& copy);
    /// Its output moved (or began to wait): it stands still from now on.
    void Moved();

private:
    friend class DeviceBudget;
    Holder(ConnectionHandle connection, std::function<void()> close);
    /// Nanoseconds of the steady clock.
    static int64_t Now();

    const ConnectionHandle _connection;
    std::function<void()> _close;  ///< ends the connection
    bool _closing = false;         ///< under the budget's lock: closed to make room
    std::atomic<std::size_t> _own{0};
    std::atomic<std::size_t> _inbound{0};  ///< of `_own`, what its connection sent (lines, blocks)
    std::atomic<std::size_t> _shared{0};  ///< the sizes of the copies in `_copies`
    std::atomic<int64_t> _moved;          ///< when its output last moved, Now()
    mutable std::mutex _copiesLock;
    std::map<const SharedBytes*, std::size_t> _copies;  ///< how often it holds each copy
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
