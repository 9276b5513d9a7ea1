#include "DeviceBudget.h"

#include <algorithm>
#include <chrono>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "BudgetLog.h"
#include "ShareLevel.h"
#include "SharedBytes.h"
#include "TarvinoxLog.h"

namespace Tarvinox {

namespace {

/// `a` less `b`, or 0 when `b` is more.
std::size_t Less(std::size_t a, std::size_t b) { return a > b ? a - b : 0; }

}  // namespace

DeviceBudget& DeviceBudget::Device() {
    static DeviceBudget device;
    return device;
}

std::size_t DeviceBudget::FitRoom(Kind kind, std::size_t grace) const {
    const std::size_t limit = _limit.load();
    const std::size_t used = Used();
    // Past the limit, nothing fits, not even nothing.
    if (used > limit + grace) return 0;
    std::size_t room = limit + grace - used;
    if (kind == Kind::kKept) room = std::min(room, Less(Less(limit, _passingRoom.load()), _kept.load()));
    return room;
}

bool DeviceBudget::Fits(std::size_t bytes, Kind kind, std::size_t grace) const {
    if (Used() > _limit.load() + grace) return false;
    if (kind == Kind::kKept && _kept.load() > Less(_limit.load(), _passingRoom.load())) return false;
    return bytes <= FitRoom(kind, grace);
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

/// The shares of one decision, under the budget's lock (see the class): which holders may
/// be closed, and how much more the asking connection's share leaves it.
class DeviceBudget::Sharing {
public:
    Sharing(const DeviceBudget& budget, const Holder* asking) {
        const Clock::time_point now = budget.Now();
        struct Entry {
            Holder* holder;
            std::size_t held;
            bool still;
            int64_t stillSince;
        };
        std::vector<Entry> others;
        std::vector<std::size_t> everyone;
        // What the connections hold (a copy that several hold counted whole for each, as
        // each holds it) and what the limit leaves free: what is shared among them.
        std::size_t capacity = Less(budget._limit.load(), budget.Used()) + (asking != nullptr ? asking->Held() : 0);
        for (const auto& entry : budget._holders) {
            Holder* holder = entry.second.get();
            if (holder == asking) continue;
            const std::size_t held = holder->Held();
            capacity += held;
            if (holder->_closing || held == 0) continue;
            others.push_back(Entry{holder, held, holder->StandsStill(now), holder->StillSince()});
            everyone.push_back(held);
        }
        // Closable: holding more than its share of the whole (an equal division of what is
        // shared among those holding something and the asker, one holding less than its
        // share leaving the rest to the others), and standing still.
        const std::size_t whole = ShareLevel(everyone, capacity);
        std::vector<Entry> closable;
        std::vector<std::size_t> staying;
        for (const Entry& entry : others) {
            if (entry.still && entry.held > whole) {
                closable.push_back(entry);
            } else {
                staying.push_back(entry.held);
            }
        }
        // The one holding most first; of equal holdings, the one that stood still longest.
        std::stable_sort(closable.begin(), closable.end(), [](const Entry& a, const Entry& b) {
            if (a.held != b.held) return a.held > b.held;
            return a.stillSince < b.stillSince;
        });
        for (const Entry& entry : closable) _closable.push_back(entry.holder);
        // A connection standing still takes nothing more; another, up to an equal share
        // among the connections that stay.
        if (asking != nullptr) _room = asking->StandsStill(now) ? 0 : Less(ShareLevel(staying, capacity), asking->Held());
    }

    /// The holders that may be closed, in the order they are closed.
    const std::vector<Holder*>& Closable() const { return _closable; }
    /// How many bytes more the asker's share leaves it; unbounded for no asker.
    std::size_t Room() const { return _room; }

private:
    std::vector<Holder*> _closable;
    std::size_t _room = std::numeric_limits<std::size_t>::max();
};

void DeviceBudget::AddClosing(Freeing& freeing) const {
    for (const Holder* holder : _closingHolders) freeing.Add(*holder);
}

bool DeviceBudget::Choose(std::size_t bytes, Kind kind, const std::vector<Holder*>& order,
                          std::vector<Holder*>& closing) {
    // The holders give way, in their order, and only when that makes the room.
    Freeing freeing;
    AddClosing(freeing);
    const auto fits = [&]() { return Fits(bytes, kind, freeing.Grace()); };
    std::vector<Holder*> chosen;
    for (Holder* holder : order) {
        if (fits()) break;
        freeing.Add(*holder);
        chosen.push_back(holder);
    }
    if (!fits()) return false;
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

void DeviceBudget::Close(const std::vector<Holder*>& closing) {
    for (Holder* holder : closing) {
        BudgetLog::Full(&g_Log, "closing a connection that stood still holding more than its share",
                        std::to_string(holder->Held()) + " bytes");
        if (holder->_close) holder->_close();
    }
}

bool DeviceBudget::TryCharge(std::size_t bytes, Kind kind, const Holder* asking) {
    std::vector<Holder*> closing;
    bool fits = false;
    {
        const std::lock_guard<std::mutex> guard(_lock);
        // A connection being closed takes nothing more.
        if (asking != nullptr && asking->_closing) return false;
        fits = Fits(bytes, kind, 0);
        if (!fits) {
            const Sharing sharing(*this, asking);
            if (bytes <= sharing.Room()) {
                // What a subscriber within its share is sent unasked waits for it, past the
                // limit if need be; anything else gets room from those that may be closed.
                fits = kind == Kind::kUnasked && asking != nullptr ? Fits(bytes, kind, kClosingGrace)
                                                                   : Choose(bytes, kind, sharing.Closable(), closing);
            }
        }
        if (fits) (kind == Kind::kKept ? _kept : _passing).fetch_add(bytes);
    }
    Close(closing);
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

std::size_t DeviceBudget::Room(Kind kind, const Holder* asking, std::size_t enough) const {
    const std::lock_guard<std::mutex> guard(_lock);
    if (asking != nullptr && asking->_closing) return 0;
    // Enough without closing anyone: the holders are not looked at (a reply is weighed
    // against the room, and most find it at once, however many connections there are).
    const std::size_t now = FitRoom(kind, 0);
    if (now >= enough) return now;
    // As TryCharge would decide: within the asker's share, what the limit leaves once
    // every holder that may be closed gave way, or past the limit for what is sent unasked.
    const Sharing sharing(*this, asking);
    std::size_t made = 0;
    if (kind == Kind::kUnasked && asking != nullptr) {
        made = FitRoom(kind, kClosingGrace);
    } else {
        Freeing freeing;
        AddClosing(freeing);
        for (const Holder* holder : sharing.Closable()) freeing.Add(*holder);
        made = FitRoom(kind, freeing.Grace());
    }
    return std::max(now, std::min(made, sharing.Room()));
}

std::shared_ptr<DeviceBudget::Holder> DeviceBudget::HolderOf(ConnectionHandle connection) const {
    const std::lock_guard<std::mutex> guard(_lock);
    const auto found = _holders.find(connection);
    return found == _holders.end() ? nullptr : found->second;
}

DeviceBudget::Holder::Holder(const DeviceBudget& budget, ConnectionHandle connection, std::function<void()> close)
    : _budget(budget), _connection(connection), _close(std::move(close)) {
    const int64_t now = Ticks(budget.Now());
    _since.store(now);
    _output.moved.store(now);
    _input.moved.store(now);
}

int64_t DeviceBudget::Holder::Ticks(Clock::time_point time) {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(time.time_since_epoch()).count();
}

void DeviceBudget::Holder::Begin(std::size_t bytes) {
    if (bytes == 0 || Held() != 0) return;
    // What moved while it held nothing does not count for what it holds now.
    _since.store(Ticks(_budget.Now()));
    _output.moving.store(0);
    _input.moving.store(0);
}

void DeviceBudget::Holder::Hold(std::size_t bytes, bool inbound) {
    Begin(bytes);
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

void DeviceBudget::Holder::Took(std::size_t bytes) { Move(_output, bytes); }

void DeviceBudget::Holder::Received(std::size_t bytes) { Move(_input, bytes); }

const DeviceBudget::Holder::Movement& DeviceBudget::Holder::Judged() const {
    // Bytes coming in keep a line or block moving, never output that waits for a peer
    // that does not take it.
    return Held() > _inbound.load() ? _output : _input;
}

int64_t DeviceBudget::Holder::StillSince() const { return std::max(_since.load(), Judged().moved.load()); }

bool DeviceBudget::Holder::StandsStill(Clock::time_point now, Clock::duration still) const {
    return Held() > 0 &&
           Ticks(now) - StillSince() >= std::chrono::duration_cast<std::chrono::nanoseconds>(still).count();
}

void DeviceBudget::Holder::HoldShared(const SharedBytes& copy) {
    const std::lock_guard<std::mutex> guard(_copiesLock);
    Begin(copy.Size());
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
    charge._kind = Kind::kPassing;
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

DeviceBudget::Charge DeviceBudget::Charge::Unasked(DeviceBudget& budget, std::shared_ptr<Holder> holder) {
    Charge charge = Passing(budget, std::move(holder));
    charge._kind = Kind::kUnasked;
    return charge;
}

DeviceBudget::Charge& DeviceBudget::Charge::operator=(Charge&& other) noexcept {
    if (this != &other) {
        Clear();
        _budget = other._budget;
        _holder = std::move(other._holder);
        _bytes = other._bytes;
        _kind = other._kind;
        _inbound = other._inbound;
        other._bytes = 0;
    }
    return *this;
}

bool DeviceBudget::Charge::Resize(std::size_t bytes) {
    if (bytes <= _bytes) {
        const std::size_t freed = _bytes - bytes;
        _budget->Release(freed, Passes());
        if (_holder) _holder->Let(freed, _inbound);
        _bytes = bytes;
        return true;
    }
    const std::size_t more = bytes - _bytes;
    if (!_budget->TryCharge(more, _kind, _holder.get())) return false;
    // What is reserved is not movement: the connection counts what its peer moved.
    if (_holder) _holder->Hold(more, _inbound);
    _bytes = bytes;
    return true;
}

void DeviceBudget::Charge::Count(std::size_t bytes) {
    (Passes() ? _budget->_passing : _budget->_kept).fetch_add(bytes);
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
