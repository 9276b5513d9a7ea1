#include "DeviceBudget.h"

#include <algorithm>
#include <chrono>
#include <limits>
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

std::vector<DeviceBudget::Holder*> DeviceBudget::Candidates(const Holder* asking) const {
    // Only the clock decides: a holder whose output or line moves is never closable,
    // whenever the asker itself last moved.
    const Clock::time_point now = Now();
    struct Candidate {
        Holder* holder;
        bool reads;
        std::size_t held;
        uint64_t taken;
        int64_t moved;  ///< when it last counted as moving
    };
    std::vector<Candidate> candidates;
    // A peer that never read asks, or output began to wait for one that may not be closed
    // yet: a peer that reads waits for it to become closable and go first.
    bool neverReaderWaits = false;
    for (const auto& entry : _holders) {
        Holder* holder = entry.second.get();
        if (holder->_closing || holder->Held() == 0) continue;
        const bool reads = holder->Reads();
        if (holder == asking) {
            neverReaderWaits = neverReaderWaits || !reads;
            continue;
        }
        if (!holder->StandsStill(now)) {
            neverReaderWaits = neverReaderWaits || (!reads && !holder->WaitedSinceBegan(now));
            continue;
        }
        candidates.push_back(
            Candidate{holder, reads, holder->Held(), holder->_taken.load(), holder->Judged().moved.load()});
    }
    if (neverReaderWaits) {
        candidates.erase(std::remove_if(candidates.begin(), candidates.end(),
                                        [](const Candidate& candidate) { return candidate.reads; }),
                         candidates.end());
    }
    // Those whose peers never read first; among each, holding most first, then whose peers
    // took least, then that stood still longest.
    std::stable_sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
        if (a.reads != b.reads) return b.reads;
        if (a.held != b.held) return a.held > b.held;
        if (a.taken != b.taken) return a.taken < b.taken;
        return a.moved < b.moved;
    });
    std::vector<Holder*> holders;
    holders.reserve(candidates.size());
    for (const Candidate& candidate : candidates) holders.push_back(candidate.holder);
    return holders;
}

void DeviceBudget::AddClosing(Freeing& freeing) const {
    for (const Holder* holder : _closingHolders) freeing.Add(*holder);
}

bool DeviceBudget::Choose(std::size_t bytes, bool passing, const std::vector<Holder*>& order,
                          std::vector<Holder*>& closing) {
    // Only the limit stands in the way: the holders give way, in their order, and only
    // when that makes the room.
    Freeing freeing;
    AddClosing(freeing);
    std::vector<Holder*> chosen;
    for (Holder* holder : order) {
        if (Fits(bytes, passing, freeing.Grace())) break;
        freeing.Add(*holder);
        chosen.push_back(holder);
    }
    if (!Fits(bytes, passing, freeing.Grace())) return false;
    // One that frees nothing (a copy that others kept hold) is not closed for it.
    for (Holder* holder : chosen) {
        if (freeing.Frees(*holder)) closing.push_back(holder);
    }
    for (Holder* holder : closing) {
        holder->_closing = true;
        _closingHolders.insert(holder);
    }
    return true;
}

void DeviceBudget::Close(const std::vector<Holder*>& closing, const char* why) {
    for (Holder* holder : closing) {
        BudgetLog::Full(&g_Log, why, std::to_string(holder->Held()) + " bytes");
        if (holder->_close) holder->_close();
    }
}

bool DeviceBudget::TryCharge(std::size_t bytes, bool passing, const Holder* asking) {
    std::vector<Holder*> closing;
    bool fits = false;
    {
        const std::lock_guard<std::mutex> guard(_lock);
        // A connection being closed takes nothing more.
        if (asking != nullptr && asking->_closing) return false;
        fits = Fits(bytes, passing, 0) ||
               (Fits(bytes, passing, kClosingGrace) && Choose(bytes, passing, Candidates(asking), closing));
        if (fits) (passing ? _passing : _kept).fetch_add(bytes);
    }
    Close(closing, "closing a connection whose output stood still");
    return fits;
}

bool DeviceBudget::MakeRoom(std::size_t bytes, const Holder& asking,
                            const std::vector<std::shared_ptr<Holder>>& unanswered) {
    std::vector<Holder*> closing;
    bool fits = false;
    {
        const std::lock_guard<std::mutex> guard(_lock);
        if (asking._closing || !asking.Reads()) return false;
        fits = Fits(bytes, true, 0);
        if (!fits && Fits(bytes, true, kClosingGrace)) {
            // Those that never read, holding most first, before the holders the budget
            // would close anyway.
            std::vector<Holder*> order;
            for (const std::shared_ptr<Holder>& holder : unanswered) {
                if (holder.get() != &asking && !holder->_closing && holder->Held() > 0 && !holder->Reads()) {
                    order.push_back(holder.get());
                }
            }
            std::stable_sort(order.begin(), order.end(),
                             [](const Holder* a, const Holder* b) { return a->Held() > b->Held(); });
            for (Holder* holder : Candidates(&asking)) {
                if (std::find(order.begin(), order.end(), holder) == order.end()) order.push_back(holder);
            }
            fits = Choose(bytes, true, order, closing);
        }
    }
    Close(closing, "closing a connection that answered none of its commands, for one that reads");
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
    _began.store(now);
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
    if (movement.moving.fetch_add(bytes) + bytes < std::max(kMovingBytes, Held() / kMovingShare)) return;
    movement.moving.store(0);
    movement.moved.store(Ticks(_budget.Now()));
}

void DeviceBudget::Holder::Sent(std::size_t bytes) {
    _taken.fetch_add(bytes);
    Move(_output, bytes);
}

void DeviceBudget::Holder::Received(std::size_t bytes) { Move(_input, bytes); }

void DeviceBudget::Holder::Began() {
    const int64_t now = Ticks(_budget.Now());
    _began.store(now);
    _output.moving.store(0);
    _output.moved.store(now);
}

void DeviceBudget::Holder::Answered() {
    _answered.store(true);
    _output.moving.store(0);
    _output.moved.store(Ticks(_budget.Now()));
}

bool DeviceBudget::Holder::WaitedSinceBegan(Clock::time_point now) const {
    return Ticks(now) - _began.load() >=
           std::chrono::duration_cast<std::chrono::nanoseconds>(kStillBeforeClosing).count();
}

const DeviceBudget::Holder::Movement& DeviceBudget::Holder::Judged() const {
    // Bytes coming in keep a line or block moving, never output that waits for a peer
    // that does not take it.
    return Held() > _inbound.load() ? _output : _input;
}

bool DeviceBudget::Holder::StandsStill(Clock::time_point now, Clock::duration still) const {
    return Ticks(now) - Judged().moved.load() >= std::chrono::duration_cast<std::chrono::nanoseconds>(still).count();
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
