#pragma once

#include <cstdint>
#include <string>

#include "DiskRoom.h"

namespace sturmetest {

/// The process's disk rule as a test sets it, put back to its defaults (the default
/// reserve, no total) when the test ends.
class DiskRuleGuard {
public:
    DiskRuleGuard(unsigned int reservePercent, std::uintmax_t totalBytes, const std::string& root) {
        DiskRoom::Device().SetReserve(reservePercent);
        DiskRoom::Device().SetTotal(totalBytes, root);
    }
    ~DiskRuleGuard() {
        DiskRoom::Device().SetReserve(DiskRoom::kDefaultReservePercent);
        DiskRoom::Device().SetTotal(0, std::string());
    }
    DiskRuleGuard(const DiskRuleGuard&) = delete;
    DiskRuleGuard& operator=(const DiskRuleGuard&) = delete;

    /// A total of `bytes` more than the root holds now.
    void Leave(std::uintmax_t bytes, const std::string& root) {
        DiskRoom::Device().SetTotal(1, root);
        DiskRoom::Device().SetTotal(DiskRoom::Device().Used() + bytes, root);
    }
};

}  // namespace sturmetest
