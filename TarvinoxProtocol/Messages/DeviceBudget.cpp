#include "DeviceBudget.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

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

std::size_t DeviceBudget::Grace() const {
    std::size_t held = 0;
    for (const auto& entry : _holders) {
        if (entry.second->_closing) held += entry.second->Held();
    }
    return std::min(held, kClosingGrace);
}

DeviceBudget::Holder* DeviceBudget::Largest() const {
    Holder* largest = nullptr;
    for (const auto& entry : _holders) {
        Holder* holder = entry.second.get();
        if (!holder->_closing && (largest == nullptr || holder->Held() > largest->Held())) largest = holder;
    }
    return largest;
}

bool DeviceBudget::TryCharge(std::size_t bytes, bool passing, const Holder* asking) {
    std::vector<std::function<void()>> closes;
    std::vector<std::size_t> freed;
    bool fits = false;
    {
        const std::lock_guard<std::mutex> guard(_lock);
        // A connection being closed takes nothing more.
        if (asking != nullptr && asking->_closing) return false;
        fits = Fits(bytes, passing, 0);
        if (!fits && Fits(bytes, passing, kClosingGrace)) {
            // Only the limit stands in the way: the holders of what passes through give
            // way, the largest first, never to one that would then hold as much.
            const std::size_t asked = asking != nullptr ? asking->Held() + (passing ? bytes : 0) : 0;
            while (!(fits = Fits(bytes, passing, Grace()))) {
                Holder* largest = Largest();
                if (largest == nullptr || largest == asking || largest->Held() <= asked) break;
                largest->_closing = true;
                closes.push_back(largest->_close);
                freed.push_back(largest->Held());
            }
        }
        if (fits) (passing ? _passing : _kept).fetch_add(bytes);
    }
    for (std::size_t i = 0; i < closes.size(); ++i) {
        TarvinoxLog::WriteAtLevelWithArg(
            &g_Log, TarvinoxLog::kWarning,
            "Device memory budget full: closing the connection that holds the most of what passes through",
            std::to_string(freed[i]) + " bytes");
        if (closes[i]) closes[i]();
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
    std::shared_ptr<Holder> holder(new Holder(connection, std::move(close)));
    const std::lock_guard<std::mutex> guard(_lock);
    _holders[connection] = holder;
    return holder;
}

void DeviceBudget::Withdraw(const Holder& holder) {
    const std::lock_guard<std::mutex> guard(_lock);
    const auto found = _holders.find(holder._connection);
    if (found != _holders.end() && found->second.get() == &holder) _holders.erase(found);
}

std::size_t DeviceBudget::Room(bool passing, const Holder* asking) const {
    const std::lock_guard<std::mutex> guard(_lock);
    const std::size_t limit = _limit.load();
    const std::size_t used = Used();
    std::size_t room = used < limit ? limit - used : 0;
    const std::size_t asked = asking != nullptr ? asking->Held() : 0;
    for (const auto& entry : _holders) {
        const Holder* holder = entry.second.get();
        if (holder != asking && !holder->_closing && holder->Held() > asked) room += holder->Held();
    }
    if (!passing) {
        // Closing holders frees what passes through, never room for what is kept.
        const std::size_t passingRoom = _passingRoom.load();
        const std::size_t keptLimit = limit > passingRoom ? limit - passingRoom : 0;
        const std::size_t kept = _kept.load();
        room = std::min(room, kept < keptLimit ? keptLimit - kept : 0);
    }
    return room;
}

std::shared_ptr<DeviceBudget::Holder> DeviceBudget::HolderOf(ConnectionHandle connection) const {
    const std::lock_guard<std::mutex> guard(_lock);
    const auto found = _holders.find(connection);
    return found == _holders.end() ? nullptr : found->second;
}

DeviceBudget::Charge DeviceBudget::Charge::Passing(DeviceBudget& budget, std::shared_ptr<Holder> holder) {
    Charge charge(budget);
    charge._passing = true;
    charge._holder = std::move(holder);
    return charge;
}

DeviceBudget::Charge DeviceBudget::Charge::PassingFor(ConnectionHandle connection) {
    return Passing(Device(), Device().HolderOf(connection));
}

DeviceBudget::Charge& DeviceBudget::Charge::operator=(Charge&& other) noexcept {
    if (this != &other) {
        Clear();
        _budget = other._budget;
        _holder = std::move(other._holder);
        _bytes = other._bytes;
        _passing = other._passing;
        other._bytes = 0;
    }
    return *this;
}

bool DeviceBudget::Charge::Resize(std::size_t bytes) {
    if (bytes <= _bytes) {
        const std::size_t freed = _bytes - bytes;
        _budget->Release(freed, _passing);
        if (_holder) _holder->Let(freed);
        _bytes = bytes;
        return true;
    }
    const std::size_t more = bytes - _bytes;
    if (!_budget->TryCharge(more, _passing, _holder.get())) return false;
    if (_holder) _holder->Hold(more);
    _bytes = bytes;
    return true;
}

void DeviceBudget::Charge::Count(std::size_t bytes) {
    (_passing ? _budget->_passing : _budget->_kept).fetch_add(bytes);
    if (_holder) _holder->Hold(bytes);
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
