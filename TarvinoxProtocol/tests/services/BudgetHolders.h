#pragma once

// Connections enrolled in a device budget, for tests at the budget's level. Header only.

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "ConnectionHandle.h"
#include "DeviceBudget.h"

namespace servicestest {

/// Holders enrolled in one budget, each closed by name, on a clock the test moves.
class BudgetHolders {
public:
    explicit BudgetHolders(Tarvinox::DeviceBudget& budget) : _budget(budget) {
        _budget.SetClock([this]() { return now; });
    }
    ~BudgetHolders() { _budget.SetClock(nullptr); }
    BudgetHolders(const BudgetHolders&) = delete;
    BudgetHolders& operator=(const BudgetHolders&) = delete;

    /// A new holder named `name`.
    std::shared_ptr<Tarvinox::DeviceBudget::Holder> Enroll(std::string name) {
        const auto handle = reinterpret_cast<Tarvinox::ConnectionHandle>(0x1000 * (++_count));
        return _budget.Enroll(handle, [this, name]() { closed.push_back(name); });
    }
    /// Moves the clock on.
    void Pass(std::chrono::milliseconds time) { now += time; }
    /// Just past the time after which a holder that stood still may be closed.
    void PassStill() { Pass(Tarvinox::DeviceBudget::kStillBeforeClosing); }

    std::vector<std::string> closed;
    Tarvinox::DeviceBudget::Clock::time_point now = Tarvinox::DeviceBudget::Clock::time_point(std::chrono::hours(1));

private:
    Tarvinox::DeviceBudget& _budget;
    std::size_t _count = 0;
};

}  // namespace servicestest
