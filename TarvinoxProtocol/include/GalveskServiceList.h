#pragma once

#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "GalveskService.h"
#include "TarvinoxLoggable.h"

/// The names a service may be announced under, in this order: "tqln", "http", "https",
/// "ntp", "ssh".
extern const std::vector<std::string> g_DiscoverableServices;

namespace Tarvinox {

/// The services a device announces (probe replies carry their URLs). Every listed
/// service has a discoverable name; no two share a name or a URL. Refusals are reported
/// only in the log. No lock: one thread uses a list at a time.
class GalveskServiceList : public TarvinoxLoggable {
public:
    GalveskServiceList();

    /// Appends {name, detail1, detail2, url} and advances the update time when the name is
    /// discoverable, neither name nor URL is listed yet, and the URL names a port and a
    /// host that resolves to an IPv4 address. Resolving blocks the caller.
    void AddService(std::string name, std::string detail1, std::string detail2, std::string url);
    /// Removes the service of that name and advances the update time.
    void RemoveService(std::string name);
    /// Calls `fn` for each listed service, in the order of addition.
    void Iterate(std::function<void(GalveskService&)> fn);
    /// True when `name` is one of g_DiscoverableServices (case-sensitive).
    bool IsDiscoverableService(const std::string& name) const;

    /// The time of the last addition or removal; 0 until then.
    long GetLastUpdateTime() const { return _lastUpdateTime; }
    void SetLastUpdateTime(long time) { _lastUpdateTime = time; }

private:
    time_t _created;                       ///< when the list was made
    long _lastUpdateTime;                  ///< see GetLastUpdateTime
    std::vector<GalveskService> _services; ///< in the order of addition
};

}  // namespace Tarvinox
