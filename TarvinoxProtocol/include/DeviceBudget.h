#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <set>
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
/// What only passes through (a line or block being received, output waiting to be written,
/// commands waiting for their turn) may use the whole budget, and is held for a connection:
/// each connection enrolled as a Holder counts what it holds of it.
///
/// What passes through is shared equally among the connections, as a switch shares one
/// buffer among its queues. What fits within the limit is taken; when it does not:
/// - a connection may be closed when it holds more than its share of the whole budget (an
///   equal division among the connections holding something and the asking one, one
///   holding less than its share leaving the rest to the others) and stood still for
///   kStillBeforeClosing;
/// - the asking connection's share is an equal division among the connections that may not
///   be closed and itself. A request that would take its connection past its share is
///   refused, and closes nobody; so is every request of a connection that stands still;
/// - within its share, room is made by closing the connections that may be closed, the
///   one holding most first, as few as make the room;
/// - a connection stands still while its peer took less than a kMovingShare-th of what it
///   holds (at least kMovingBytes) in that time: of its output, while some waits, as the
///   system tells it left the socket; else of what it sends (blank lines not counted).
///   Nothing else moves its clock, which starts when it began to hold something.
/// So a peer that never reads is refused past its share and closed once it stood still,
/// while a reader holding no more than its share is never closed, whatever it paused, and
/// one holding more keeps its connection while it pauses for less than
/// kStillBeforeClosing. What the device sends unasked (publications, events, log rows: a
/// subscriber cannot be refused them) is taken for a connection within its share whatever
/// the budget holds, past its limit by at most kClosingGrace; past its share it is refused,
/// and its connection ends.
/// A connection is closed only for what closing it frees (a copy shared with connections
/// that stay is freed by none of them), never for nothing, and never for a charge that
/// would not fit even then. Until a closed holder's memory is back, charges may pass the
/// limit by what it still holds, at most kClosingGrace. Room tells what TryCharge would
/// take, to the byte.
///
/// Counts are atomic: the holders may free their things on any thread. Charges that grow
/// are made on the transport's thread, where the connections are closed.
class DeviceBudget {
public:
    /// What peers may make the device hold, in bytes.
    static constexpr std::size_t kDeviceLimit = 40u * 1024 * 1024;
    /// What kept things leave free for what passes through.
    static constexpr std::size_t kPassingRoom = 8u * 1024 * 1024;
    /// The most the budget passes its limit by while closed holders give their memory back,
    /// or for what is sent unasked to connections within their shares.
    static constexpr std::size_t kClosingGrace = 4u * 1024 * 1024;
    /// What one kept entry (a map node, a string's header, the allocator's rounding) costs
    /// beside its text, for holders that charge what they keep entry by entry.
    static constexpr std::size_t kEntryOverhead = 64;
    /// The refusal of a request the budget has no room for.
    static constexpr const char* kNoRoom = "Device memory budget exhausted.";
    /// How long a connection holding more than its share must stand still before it may be
    /// closed for room: longer than a reader's pause of 10 s.
    static constexpr std::chrono::seconds kStillBeforeClosing{12};
    /// What must move within kStillBeforeClosing (output its peer took, bytes coming from
    /// the peer) for a connection to count as moving, at least: a trickle of a few bytes
    /// does not.
    static constexpr std::size_t kMovingBytes = 4 * 1024;
    /// What must move within kStillBeforeClosing grows with what a connection holds: at
    /// least this share of it (a peer holding 4 MiB takes 256 KiB in that time, some
    /// 22 kB/s; one holding 64 KiB, 4 KiB).
    static constexpr std::size_t kMovingShare = 16;

    using Clock = std::chrono::steady_clock;

    /// What a charge is for.
    enum class Kind {
        kKept,     ///< something kept: held to the limit less the passing room
        kPassing,  ///< something that passes through, asked for: a line or block, a reply
        kUnasked,  ///< passing through, sent unasked: a publication, an event, a log row
    };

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
        /// Passing, for what `holder`'s connection sends (a line, a block): what it holds is
        /// not output waiting for the peer.
        static Charge Inbound(DeviceBudget& budget, std::shared_ptr<Holder> holder);
        /// Inbound, held for `connection`'s holder, if it is enrolled in the device's budget.
        static Charge PassingFor(ConnectionHandle connection);
        /// Passing, for what the device sends `holder`'s connection unasked (see Kind).
        static Charge Unasked(DeviceBudget& budget, std::shared_ptr<Holder> holder);
        ~Charge() { Clear(); }
        Charge(Charge&& other) noexcept
            : _budget(other._budget),
              _holder(std::move(other._holder)),
              _bytes(other._bytes),
              _kind(other._kind),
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
        /// How many bytes more the share could take now (at least `enough`, when it could
        /// take that much: see DeviceBudget::Room).
        std::size_t Room(std::size_t enough = std::numeric_limits<std::size_t>::max()) const {
            return _budget->Room(_kind, _holder.get(), enough);
        }

    private:
        /// Counts `bytes` more, to the holder too.
        void Count(std::size_t bytes);
        bool Passes() const { return _kind != Kind::kKept; }

        DeviceBudget* _budget;  ///< not owned
        std::shared_ptr<Holder> _holder;  ///< null: held for no connection
        std::size_t _bytes = 0;
        Kind _kind = Kind::kKept;
        bool _inbound = false;  ///< for what the connection sends (PassingFor)
    };

    explicit DeviceBudget(std::size_t limit = kDeviceLimit, std::size_t passingRoom = kPassingRoom)
        : _limit(limit), _passingRoom(passingRoom) {}
    DeviceBudget(const DeviceBudget&) = delete;
    DeviceBudget& operator=(const DeviceBudget&) = delete;

    /// The one budget of the device (of this process), kDeviceLimit unless set.
    static DeviceBudget& Device();

    /// Counts `bytes` more of `kind`, for `asking`'s connection (may be null: for none),
    /// when they fit: a kept thing within the limit less the passing room (counting kept
    /// things only) and within the limit; a passing one within the limit. Else, for a
    /// request within its connection's share (see the class), closes the connections that may be
    /// closed, other than `asking`, in the order the class tells, until the bytes fit
    /// within the limit and what the closing connections free (at most kClosingGrace); of
    /// those, only the ones whose closing frees something. What is sent unasked to a
    /// connection within its share is taken past the limit, by at most kClosingGrace.
    /// False, counting nothing and closing nobody, when they would not fit even so.
    bool TryCharge(std::size_t bytes, Kind kind = Kind::kKept, const Holder* asking = nullptr);
    /// Gives back bytes charged before, as kept or passing.
    void Release(std::size_t bytes, bool passing = false);
    /// Whether `bytes` more of something kept fit now, closing holders of what passes
    /// through to make room as TryCharge does.
    bool HasRoom(std::size_t bytes);
    std::size_t Used() const { return _kept.load() + _passing.load(); }
    /// How many bytes more of `kind`, for `asking` (may be null), TryCharge would take now.
    /// When what the limit leaves at once is at least `enough`, that is the answer: the
    /// holders are not looked at.
    std::size_t Room(Kind kind = Kind::kKept, const Holder* asking = nullptr,
                     std::size_t enough = std::numeric_limits<std::size_t>::max()) const;
    std::size_t Limit() const { return _limit.load(); }
    /// A new limit for later charges; what is held stays held.
    void SetLimit(std::size_t limit) { _limit.store(limit); }
    void SetPassingRoom(std::size_t room) { _passingRoom.store(room); }
    std::size_t PassingRoom() const { return _passingRoom.load(); }

    /// The clock by which holders stand still: the steady clock unless set (tests).
    void SetClock(std::function<Clock::time_point()> clock) { _clock = std::move(clock); }
    Clock::time_point Now() const { return _clock ? _clock() : Clock::now(); }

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
    class Sharing;

    /// Under `_lock`: whether `bytes` more of `kind` fit within the limit and `grace` past it.
    bool Fits(std::size_t bytes, Kind kind, std::size_t grace) const;
    /// Under `_lock`: the most bytes of `kind` that Fits takes so.
    std::size_t FitRoom(Kind kind, std::size_t grace) const;
    /// Under `_lock`: whether `bytes` more of `kind` fit once the holders of `order` give
    /// way, as few as needed, in that order; those whose closing frees something are marked
    /// closing and put in `closing`.
    bool Choose(std::size_t bytes, Kind kind, const std::vector<Holder*>& order, std::vector<Holder*>& closing);
    /// Under `_lock`: adds the holders being closed to `freeing`.
    void AddClosing(Freeing& freeing) const;
    /// Closes the holders marked closing, each with a log line in the budget's wording
    /// (BudgetLog::Full).
    static void Close(const std::vector<Holder*>& closing);

    std::atomic<std::size_t> _kept{0};
    std::atomic<std::size_t> _passing{0};
    std::atomic<std::size_t> _limit;
    std::atomic<std::size_t> _passingRoom;
    mutable std::mutex _lock;  ///< for the decision to charge, and the holders
    std::map<ConnectionHandle, std::shared_ptr<Holder>> _holders;
    std::set<const Holder*> _closingHolders;  ///< of `_holders`, those closed to make room
    std::function<Clock::time_point()> _clock;  ///< empty: the steady clock
};

/// What one connection holds of what passes through: its own passing charges, and the
/// copies charged once for all that hold them (HoldShared, LetShared), with what its peer
/// took and sent and when that last counted as moving.
class DeviceBudget::Holder {
public:
    Holder(const Holder&) = delete;
    Holder& operator=(const Holder&) = delete;

    /// Everything it holds, shared copies whole.
    std::size_t Held() const { return _own.load() + _shared.load(); }
    /// Counts `bytes` of its own passing charges: of what its connection sends (a line, a
    /// block) when `inbound`, else of its output.
    void Hold(std::size_t bytes, bool inbound = false);
    /// No longer counts `bytes` given to Hold.
    void Let(std::size_t bytes, bool inbound = false);
    /// Counts a shared copy it holds (once for each time it holds it); the copy outlives
    /// the hold.
    void HoldShared(const SharedBytes& copy);
    /// No longer counts a copy given to HoldShared.
    void LetShared(const SharedBytes& copy);
    /// Its peer took `bytes` of its output: they left the socket, as the system tells it.
    void Took(std::size_t bytes);
    /// `bytes` came from its peer, blanks not counted.
    void Received(std::size_t bytes);
    /// Whether it has stood still for `still` at `now`: it holds something, and since it
    /// began to hold, its peer moved less than what must move (see the class) in `still`;
    /// by its output while some waits, else by what its peer sends.
    bool StandsStill(Clock::time_point now, Clock::duration still = kStillBeforeClosing) const;

private:
    friend class DeviceBudget;
    /// When something last moved, and what moved since, by one count of movement.
    struct Movement {
        std::atomic<int64_t> moved;           ///< when it last counted as moving, Ticks()
        std::atomic<std::size_t> moving{0};   ///< bytes moved since then
    };
    Holder(const DeviceBudget& budget, ConnectionHandle connection, std::function<void()> close);
    /// Nanoseconds of `time` since the clock's epoch.
    static int64_t Ticks(Clock::time_point time);
    /// Counts `bytes` of `movement`: once what must move (see the class) moved since it
    /// last counted as moving, it moves now.
    void Move(Movement& movement, std::size_t bytes);
    /// Called before it holds `bytes` more: when it held nothing, it begins to hold now.
    void Begin(std::size_t bytes);
    /// The movement that tells whether it stands still now (see StandsStill).
    const Movement& Judged() const;
    /// Since when it stands still, Ticks(): it began to hold, or last moved, whichever came
    /// later.
    int64_t StillSince() const;

    const DeviceBudget& _budget;
    const ConnectionHandle _connection;
    std::function<void()> _close;  ///< ends the connection
    bool _closing = false;         ///< under the budget's lock: closed to make room
    std::atomic<std::size_t> _own{0};
    std::atomic<std::size_t> _inbound{0};  ///< of `_own`, what its connection sends
    std::atomic<std::size_t> _shared{0};   ///< the sizes of the copies in `_copies`
    std::atomic<int64_t> _since{0};        ///< when it last began to hold something, Ticks()
    Movement _output;                      ///< of its output
    Movement _input;                       ///< of what its peer sends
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
