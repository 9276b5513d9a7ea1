#pragma once

#include <string>

class TarvinoxLog;

namespace Tarvinox {

/// How the device tells in its log that its memory budget refused, dropped or closed
/// something: every such line starts with kBudgetFull, whatever asked for the room, so
/// that an operator (or a test) looks for one text.
class BudgetLog {
public:
    /// The start of every log line about the budget's refusals, drops and closings.
    static constexpr const char* kBudgetFull = "Device memory budget full";

    /// Logs a warning "Device memory budget full: <what>", with `detail` when not empty.
    static void Full(TarvinoxLog* log, const std::string& what, const std::string& detail = std::string());
    /// Logs the refusal of something for `reason`: in the budget's wording ("Device memory
    /// budget full: <what>") when `reason` is the budget's refusal (DeviceBudget::kNoRoom),
    /// else "<What> (<reason>)". `what` is written as within a sentence ("reply refused").
    static void Refused(TarvinoxLog* log, const std::string& what, const std::string& reason);
};

}  // namespace Tarvinox
