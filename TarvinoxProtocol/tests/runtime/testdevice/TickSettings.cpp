/*
 * Reads the two tick options from a command line and passes them to the driver's subscription
 * service. Take must run before Apply, which skips a field still at 0, so an option not given
 * leaves the library's own setting alone.
 */
#include "TickSettings.h"

#include <algorithm>
#include <cctype>
#include <string>

#include "ISubscriptionService.h"
#include "ITarvinoxDriver.h"

namespace testdevice {

namespace {

/// Reads the seconds of "--key=SECONDS" into `seconds`; false when `option` has another
/// key. A value that does not read leaves `seconds` at -1.
bool SecondsOf(const std::string& option, const std::string& key, int& seconds) {
    const std::string prefix = "--" + key + "=";
    if (option.compare(0, prefix.size(), prefix) != 0) return false;
    const std::string value = option.substr(prefix.size());
    seconds = -1;
    // Six digits at most keep std::stoi within int, the largest value being 999999. "-5" and "5s"
    // fail on their non-digit.
    if (value.empty() || value.size() > 6 || !std::all_of(value.begin(), value.end(), ::isdigit)) return true;
    seconds = std::stoi(value);
    if (seconds < 1) seconds = -1;
    return true;
}

}  // namespace

bool TickSettings::Take(int& count, char** arguments, int first) {
    int kept = first;
    for (int i = first; i < count; ++i) {
        const std::string option = arguments[i];
        if (SecondsOf(option, "stayalive", stayAliveSec) || SecondsOf(option, "keepalive", keepAliveSec)) {
            if (stayAliveSec < 0 || keepAliveSec < 0) return false;
            continue;
        }
        // `kept` is at most `i`, so the other arguments move down in place, in order, without
        // overwriting one still to be read.
        arguments[kept++] = arguments[i];
    }
    count = kept;
    return true;
}

void TickSettings::Apply(Tarvinox::ITarvinoxDriver& driver) const {
    Tarvinox::ISubscriptionService* settings = driver.GetSubscriptionService();
    if (settings == nullptr) return;
    if (stayAliveSec > 0) settings->SetDiscoUpdateInterval(stayAliveSec);
    if (keepAliveSec > 0) settings->SetKeepAliveTimeout(keepAliveSec);
}

}  // namespace testdevice
