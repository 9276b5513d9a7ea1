#include "DeviceBudget.h"

namespace Tarvinox {

DeviceBudget& DeviceBudget::Device() {
    static DeviceBudget device;
    return device;
}

std::size_t DeviceBudget::LimitFor(bool passing) const {
    const std::size_t limit = _limit.load();
    const std::size_t room = _passingRoom.load();
    if (passing) return limit;
    return limit > room ? limit - room : 0;
}

bool DeviceBudget::TryCharge(std::size_t bytes, bool passing) {
    std::size_t used = _used.load();
    do {
        const std::size_t limit = LimitFor(passing);
        if (used > limit || bytes > limit - used) return false;
    } while (!_used.compare_exchange_weak(used, used + bytes));
    return true;
}

void DeviceBudget::Release(std::size_t bytes) {
    _used.fetch_sub(bytes);
}

bool DeviceBudget::HasRoom(std::size_t bytes) const {
    const std::size_t used = _used.load();
    const std::size_t limit = LimitFor(false);
    return used <= limit && bytes <= limit - used;
}

std::size_t DeviceBudget::Room(bool passing) const {
    const std::size_t used = _used.load();
    const std::size_t limit = LimitFor(passing);
    return used <= limit ? limit - used : 0;
}

DeviceBudget::Charge DeviceBudget::Charge::Passing(DeviceBudget& budget) {
    Charge charge(budget);
    charge._passing = true;
    return charge;
}

DeviceBudget::Charge& DeviceBudget::Charge::operator=(Charge&& other) noexcept {
    if (this != &other) {
        Clear();
        _budget = other._budget;
        _bytes = other._bytes;
        _passing = other._passing;
        other._bytes = 0;
    }
    return *this;
}

bool DeviceBudget::Charge::Resize(std::size_t bytes) {
    if (bytes <= _bytes) {
        _budget->Release(_bytes - bytes);
    } else if (!_budget->TryCharge(bytes - _bytes, _passing)) {
        return false;
    }
    _bytes = bytes;
    return true;
}

void DeviceBudget::Charge::Add(std::size_t bytes) {
    _budget->_used.fetch_add(bytes);
    _bytes += bytes;
}

void DeviceBudget::Charge::Settle(std::size_t bytes) {
    if (!Resize(bytes)) Add(bytes - _bytes);
}

void DeviceBudget::Charge::Clear() {
    _budget->Release(_bytes);
    _bytes = 0;
}

}  // namespace Tarvinox
