#include "DeviceBudget.h"

#include <algorithm>
#include <chrono>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "BudgetLog.h"
#include "SharedBytes.h"
#include "TarvinoxLog.h"

namespace Tarvinox {

DeviceBudget& DeviceBudget::Device() {
    static DeviceBudget device;
    return device;
}

bool DeviceBudget::Fits(std::size_t bytes, bool passing, std::size_t grace) const {
    const std::size_t limit = _limit.load();
    if (!passing) {
        const std::size_t room = _passingRoom.load();
        const std::size_t keptLimit = limit > room ? limit - room : 0;
        const std::size_t kept = _kept.load();
        if (kept > keptLimit || bytes > keptLimit - kept) return false;
    }
    const std::size_t used = Used();
    const std::size_t reach = limit + grace;
    return used <= reach && bytes <= reach - used;
}

/// What closing a set of holders frees: their own charges, and each charged copy that
/// only they hold. Holders are added one by one; what they hold is read as they are added.
class DeviceBudget::Freeing {
public:
    /// Adds `holder` to the set; true when that frees something more.
    bool Add(const Holder& holder) {
        const std::size_t before = _freed;
        _freed += holder._own.load();
        const std::lock_guard<std::mutex> guard(holder._copiesLock);
        for (const auto& [copy, holds] : holder._copies) {
            Copy& counted = _copies[copy];
            if (counted.holds == 0) counted = Copy{0, copy->Holds(), copy->Charged() ? copy->Size() : 0};
            counted.holds += holds;
            if (counted.holds == counted.total) _freed += counted.size;
        }
        return _freed > before;
    }
    /// Whether `holder`, in the set, frees something itself: its own charges, or a copy
    /// that the set frees.
    bool Frees(const Holder& holder) const {
        if (holder._own.load() > 0) return true;
        const std::lock_guard<std::mutex> guard(holder._copiesLock);
        for (const auto& entry : holder._copies) {
            const auto found = _copies.find(entry.first);
            if (found != _copies.end() && found->second.holds == found->second.total && found->second.size > 0) {
                return true;
            }
        }
        return false;
    }
    /// What the set frees, at most kClosingGrace: how far charges may pass the limit while
    /// it is given back.
    std::size_t Grace() const { return std::min(_freed, kClosingGrace); }

private:
    struct Copy {
        std::size_t holds;  ///< by the set
        std::size_t total;  ///< by every connection
        std::size_t size;   ///< what it frees, when charged
    };
    std::size_t _freed = 0;
    std::map<const SharedBytes*, Copy> _copies;
};

bool DeviceBudget::ReadBeyond(uint64_t taken, uint64_t other) {
    return taken > kMovingBytes && (taken - kMovingBytes) / kReadBeyond > other;
}

std::vector<DeviceBudget::Holder*> DeviceBudget::Candidates(const Holder* asking) const {
    // Only the clock decides: a holder whose output or line moves is never closable,
    // whenever the asker itself last moved.
    const Clock::time_point now = Now();
    struct Candidate {
        Holder* holder;
        uint64_t taken;
        std::size_t unmoved;
        int64_t moved;
        double pace;        ///< what its peer took lately against what it holds
        bool read = false;  ///< its peer read beyond what the least taken of them took
    };
    std::vector<Candidate> candidates;
    // Of the holders not closable yet (the asker included) that hold something their peer
    // never moved, the least their peers took of their output.
    std::optional<uint64_t> leastTaken;
    for (const auto& entry : _holders) {
        Holder* holder = entry.second.get();
        if (holder->_closing || holder->Held() == 0) continue;
        const std::size_t unmoved = holder->Unmoved();
        const uint64_t taken = holder->_taken.load();
        if (holder == asking || !holder->StandsStill(now)) {
            if (unmoved > 0) leastTaken = std::min(taken, leastTaken.value_or(taken));
            continue;
        }
        const double pace = static_cast<double>(holder->TakenLately(now)) / static_cast<double>(holder->Held());
        candidates.push_back(Candidate{holder, taken, unmoved, holder->Judged().moved.load(), pace});
    }
    // A holder whose peer read waits, for a while, behind one not closable yet whose peer
    // never read (a newcomer that never read, not a peer reading right now), whatever
    // either holds: it goes after it once that one stood still too.
    const auto waits = [&](const Candidate& candidate) {
        return leastTaken && ReadBeyond(candidate.taken, *leastTaken) &&
               !candidate.holder->StandsStill(now, kLongStill);
    };
    candidates.erase(std::remove_if(candidates.begin(), candidates.end(), waits), candidates.end());
    // A peer that read ranks after every peer that never read, whatever they hold: those
    // that never read (took alike with the one that took least), holding most that their
    // peers never moved first, then those that stood still longest; then those that read,
    // those whose peers took least lately against what they hold first (a peer holding
    // megabytes at a trickle before a reader that took its replies whole and paused).
    if (!candidates.empty()) {
        const uint64_t least = std::min_element(candidates.begin(), candidates.end(), [](const auto& a, const auto& b) {
                                   return a.taken < b.taken;
                               })->taken;
        for (Candidate& candidate : candidates) candidate.read = ReadBeyond(candidate.taken, least);
    }
    std::stable_sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
        if (a.read != b.read) return b.read;
        if (a.read && a.pace != b.pace) return a.pace < b.pace;
        return a.unmoved != b.unmoved ? a.unmoved > b.unmoved : a.moved < b.moved;
    });
    std::vector<Holder*> holders;
    holders.reserve(candidates.size());
    for (const Candidate& candidate : candidates) holders.push_back(candidate.holder);
    return holders;
}

void DeviceBudget::AddClosing(Freeing& freeing) const {
    for (const Holder* holder : _closingHolders) freeing.Add(*holder);
}

bool DeviceBudget::TryCharge(std::size_t bytes, bool passing, const Holder* asking) {
    std::vector<Holder*> closing;
    bool fits = false;
    {
        const std::lock_guard<std::mutex> guard(_lock);
        // A connection being closed takes nothing more.
        if (asking != nullptr && asking->_closing) return false;
        fits = Fits(bytes, passing, 0);
        if (!fits && Fits(bytes, passing, kClosingGrace)) {
            // Only the limit stands in the way: the closable holders give way, in their
            // order, and only when that makes the room.
            Freeing freeing;
            AddClosing(freeing);
            std::vector<Holder*> chosen;
            for (Holder* holder : Candidates(asking)) {
                if (Fits(bytes, passing, freeing.Grace())) break;
                freeing.Add(*holder);
                chosen.push_back(holder);
            }
            fits = Fits(bytes, passing, freeing.Grace());
            if (fits) {
                // One that frees nothing (a copy that others kept hold) is not closed for it.
                for (Holder* holder : chosen) {
                    if (freeing.Frees(*holder)) closing.push_back(holder);
                }
                for (Holder* holder : closing) {
                    holder->_closing = true;
                    _closingHolders.insert(holder);
                }
            }
        }
        if (fits) (passing ? _passing : _kept).fetch_add(bytes);
    }
    for (Holder* holder : closing) {
        BudgetLog::Full(&g_Log, "closing a connection whose output stood still",
                        std::to_string(holder->Held()) + " bytes");
        if (holder->_close) holder->_close();
    }
    return fits;
}

void DeviceBudget::Release(std::size_t bytes, bool passing) {
    (passing ? _passing : _kept).fetch_sub(bytes);
}

bool DeviceBudget::HasRoom(std::size_t bytes) {
    if (!TryCharge(bytes)) return false;
    Release(bytes);
    return true;
}

std::shared_ptr<DeviceBudget::Holder> DeviceBudget::Enroll(ConnectionHandle connection, std::function<void()> close) {
    std::shared_ptr<Holder> holder(new Holder(*this, connection, std::move(close)));
    const std::lock_guard<std::mutex> guard(_lock);
    _holders[connection] = holder;
    return holder;
}

void DeviceBudget::Withdraw(const Holder& holder) {
    const std::lock_guard<std::mutex> guard(_lock);
    _closingHolders.erase(&holder);
    const auto found = _holders.find(holder._connection);
    if (found != _holders.end() && found->second.get() == &holder) _holders.erase(found);
}

std::size_t DeviceBudget::Room(bool passing, const Holder* asking, std::size_t enough) const {
    const std::lock_guard<std::mutex> guard(_lock);
    if (asking != nullptr && asking->_closing) return 0;
    const std::size_t limit = _limit.load();
    const std::size_t used = Used();
    std::size_t keptRoom = std::numeric_limits<std::size_t>::max();
    if (!passing) {
        // Closing holders frees what passes through, never room for what is kept.
        const std::size_t passingRoom = _passingRoom.load();
        const std::size_t keptLimit = limit > passingRoom ? limit - passingRoom : 0;
        const std::size_t kept = _kept.load();
        keptRoom = kept < keptLimit ? keptLimit - kept : 0;
    }
    // Enough without closing anyone: the holders are not looked at (a reply is weighed
    // against the room, and most find it at once, however many connections there are).
    const std::size_t free = std::min(used < limit ? limit - used : 0, keptRoom);
    if (free >= enough) return free;
    // As TryCharge would close them: every holder that may give way.
    Freeing freeing;
    AddClosing(freeing);
    for (const Holder* holder : Candidates(asking)) freeing.Add(*holder);
    const std::size_t reach = limit + freeing.Grace();
    return std::min(used < reach ? reach - used : 0, keptRoom);
}

std::shared_ptr<DeviceBudget::Holder> DeviceBudget::HolderOf(ConnectionHandle connection) const {
    const std::lock_guard<std::mutex> guard(_lock);
    const auto found = _holders.find(connection);
    return found == _holders.end() ? nullptr : found->second;
}

DeviceBudget::Holder::Holder(const DeviceBudget& budget, ConnectionHandle connection, std::function<void()> close)
    : _budget(budget), _connection(connection), _close(std::move(close)) {
    const int64_t now = Ticks(budget.Now());
    _output.moved.store(now);
    _input.moved.store(now);
}

int64_t DeviceBudget::Holder::Ticks(Clock::time_point time) {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(time.time_since_epoch()).count();
}

void DeviceBudget::Holder::Hold(std::size_t bytes, bool inbound) {
    _own.fetch_add(bytes);
    if (inbound) _inbound.fetch_add(bytes);
}

void DeviceBudget::Holder::Let(std::size_t bytes, bool inbound) {
    _own.fetch_sub(bytes);
    if (inbound) _inbound.fetch_sub(bytes);
}

void DeviceBudget::Holder::Move(Movement& movement, std::size_t bytes) {
    _moved.fetch_add(bytes);
    if (movement.moving.fetch_add(bytes) + bytes < std::max(kMovingBytes, Held() / kMovingShare)) return;
    movement.moving.store(0);
    movement.moved.store(Ticks(_budget.Now()));
}

void DeviceBudget::Holder::Sent(std::size_t bytes) {
    _taken.fetch_add(bytes);
    {
        const std::lock_guard<std::mutex> guard(_paceLock);
        const int64_t second = Ticks(_budget.Now()) / 1000000000;
        const int64_t passed = std::min<int64_t>(second - _paceSecond, kPaceTime.count());
        // The seconds since the last count took nothing: their places start empty.
        for (int64_t i = 1; i <= passed; ++i) _pace[static_cast<std::size_t>((_paceSecond + i) % kPaceTime.count())] = 0;
        _paceSecond = std::max(_paceSecond, second);
        _pace[static_cast<std::size_t>(_paceSecond % kPaceTime.count())] += bytes;
    }
    Move(_output, bytes);
}

uint64_t DeviceBudget::Holder::TakenLately(Clock::time_point now) const {
    const std::lock_guard<std::mutex> guard(_paceLock);
    const int64_t second = Ticks(now) / 1000000000;
    uint64_t taken = 0;
    // The places of the seconds within kPaceTime of now.
    for (int64_t at = std::max(_paceSecond - kPaceTime.count() + 1, second - kPaceTime.count() + 1); at <= _paceSecond;
         ++at) {
        taken += _pace[static_cast<std::size_t>(at % kPaceTime.count())];
    }
    return taken;
}

void DeviceBudget::Holder::Received(std::size_t bytes) { Move(_input, bytes); }

void DeviceBudget::Holder::Began() {
    _output.moving.store(0);
    _output.moved.store(Ticks(_budget.Now()));
}

const DeviceBudget::Holder::Movement& DeviceBudget::Holder::Judged() const {
    // Bytes coming in keep a line or block moving, never output that waits for a peer
    // that does not take it.
    return Held() > _inbound.load() ? _output : _input;
}

bool DeviceBudget::Holder::StandsStill(Clock::time_point now, Clock::duration still) const {
    return Ticks(now) - Judged().moved.load() >= std::chrono::duration_cast<std::chrono::nanoseconds>(still).count();
}

std::size_t DeviceBudget::Holder::Unmoved() const {
    const std::size_t own = _own.load();
    const std::size_t moved = _moved.load();
    return own > moved ? own - moved : 0;
}

void DeviceBudget::Holder::HoldShared(const SharedBytes& copy) {
    const std::lock_guard<std::mutex> guard(_copiesLock);
    ++_copies[&copy];
    copy._holds.fetch_add(1);
    _shared.fetch_add(copy.Size());
}

void DeviceBudget::Holder::LetShared(const SharedBytes& copy) {
    const std::lock_guard<std::mutex> guard(_copiesLock);
    const auto found = _copies.find(&copy);
    if (found == _copies.end()) return;
    if (--found->second == 0) _copies.erase(found);
    copy._holds.fetch_sub(1);
    _shared.fetch_sub(copy.Size());
}

DeviceBudget::Charge DeviceBudget::Charge::Passing(DeviceBudget& budget, std::shared_ptr<Holder> holder) {
    Charge charge(budget);
    charge._passing = true;
    charge._holder = std::move(holder);
    return charge;
}

DeviceBudget::Charge DeviceBudget::Charge::Inbound(DeviceBudget& budget, std::shared_ptr<Holder> holder) {
    Charge charge = Passing(budget, std::move(holder));
    charge._inbound = true;
    return charge;
}

DeviceBudget::Charge DeviceBudget::Charge::PassingFor(ConnectionHandle connection) {
    return Inbound(Device(), Device().HolderOf(connection));
}

DeviceBudget::Charge& DeviceBudget::Charge::operator=(Charge&& other) noexcept {
    if (this != &other) {
        Clear();
        _budget = other._budget;
        _holder = std::move(other._holder);
        _bytes = other._bytes;
        _passing = other._passing;
        _inbound = other._inbound;
        other._bytes = 0;
    }
    return *this;
}

bool DeviceBudget::Charge::Resize(std::size_t bytes) {
    if (bytes <= _bytes) {
        const std::size_t freed = _bytes - bytes;
        _budget->Release(freed, _passing);
        if (_holder) _holder->Let(freed, _inbound);
        _bytes = bytes;
        return true;
    }
    const std::size_t more = bytes - _bytes;
    if (!_budget->TryCharge(more, _passing, _holder.get())) return false;
    // What is reserved is not movement: the connection counts what its peer moved.
    if (_holder) _holder->Hold(more, _inbound);
    _bytes = bytes;
    return true;
}

void DeviceBudget::Charge::Count(std::size_t bytes) {
    (_passing ? _budget->_passing : _budget->_kept).fetch_add(bytes);
    if (_holder) _holder->Hold(bytes, _inbound);
    _bytes += bytes;
}

void DeviceBudget::Charge::Add(std::size_t bytes) {
    Count(bytes);
}

void DeviceBudget::Charge::Settle(std::size_t bytes) {
    if (bytes <= _bytes) {
        Resize(bytes);
    } else {
        Count(bytes - _bytes);
    }
}

void DeviceBudget::Charge::Clear() {
    Resize(0);
}

}  // namespace Tarvinox
