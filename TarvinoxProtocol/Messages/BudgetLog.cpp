/*
 * Logs budget refusals as warnings, with a fixed prefix when the budget is full and the given
 * reason otherwise.
 */
#include "BudgetLog.h"

#include <cctype>

#include "DeviceBudget.h"
#include "TarvinoxLog.h"

namespace Tarvinox {

void BudgetLog::Full(TarvinoxLog* log, const std::string& what, const std::string& detail) {
    const std::string text = std::string(kBudgetFull) + ": " + what;
    if (detail.empty()) {
        TarvinoxLog::WriteAtLevel(log, TarvinoxLog::kWarning, text.c_str());
    } else {
        TarvinoxLog::WriteAtLevelWithArg(log, TarvinoxLog::kWarning, text.c_str(), detail);
    }
}

void BudgetLog::Refused(TarvinoxLog* log, const std::string& what, const std::string& reason) {
    // The prefix that Full writes already states this reason, so it is not passed on as detail.
    if (reason == DeviceBudget::kNoRoom) {
        Full(log, what);
        return;
    }
    std::string sentence = what;
    // Here the text opens the sentence, whereas in Full it follows a colon. The cast to unsigned
    // char is needed because toupper is undefined for negative values other than EOF.
    if (!sentence.empty()) sentence[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(sentence[0])));
    TarvinoxLog::WriteAtLevelWithArg(log, TarvinoxLog::kWarning, sentence.c_str(), reason);
}

}  // namespace Tarvinox
