/*
 * Keeps a list of named services with their URLs, admitting only names from a fixed set.
 * AddService checks the name, then duplicates, then the URL, and the first check to fail logs an
 * error and leaves the list as it was. A successful add or removal stamps _lastUpdateTime, which
 * starts at 0.
 */
#include "GalveskServiceList.h"

#include <algorithm>

#include "TarvinoxStatus.h"
#include "TarvinoxURI.h"

const std::vector<std::string> g_DiscoverableServices = {"tqln", "http", "https", "ntp", "ssh"};

namespace Tarvinox {

namespace {

// Built from the set itself, so the message follows a change to it; the present names give
// "tqln/http/https/ntp/ssh" in the brackets.
std::string NotDiscoverableText() {
    std::string text = "TQD090E Not a discoverable service name (";
    for (size_t i = 0; i < g_DiscoverableServices.size(); ++i) {
        if (i > 0) text += '/';
        text += g_DiscoverableServices[i];
    }
    return text + ")";
}

/// A URL names a service when it parses, its host resolves to an IPv4 address and it has
/// a port (a "file://" URL has none).
bool NamesService(const std::string& url) {
    TarvinoxURI uri;
    return uri.Put(url) != kTarvinoxFailure && !uri._host.empty() && uri._port != 0 && uri._ipv4Address != 0;
}

}  // namespace

GalveskServiceList::GalveskServiceList() : _created(time(nullptr)), _lastUpdateTime(0) {}

void GalveskServiceList::AddService(std::string name, std::string detail1, std::string detail2, std::string url) {
    if (!IsDiscoverableService(name)) {
        TarvinoxLog::WriteAtLevel(_log, TarvinoxLog::kError, NotDiscoverableText().c_str());
        return;
    }
    const bool listed = std::any_of(_services.begin(), _services.end(), [&](const GalveskService& service) {
        // One match is enough: a new name with a listed URL is refused, and so is a listed name
        // with a new URL.
        return service._name == name || service._url == url;
    });
    if (listed) {
        TarvinoxLog::WriteAtLevel(_log, TarvinoxLog::kError, "TQD090E Service is already defined");
        return;
    }
    // Comes last because it parses the URL and needs the host's address, whereas the checks above
    // only compare strings.
    if (!NamesService(url)) {
        TarvinoxLog::WriteAtLevel(_log, TarvinoxLog::kError, "TQD090E URI does not appear valid");
        return;
    }
    _services.push_back(GalveskService{std::move(name), std::move(detail1), std::move(detail2), std::move(url)});
    _lastUpdateTime = time(nullptr);
    TarvinoxLog::WriteAtLevel(_log, TarvinoxLog::kInfo, "TQD090I Service added");
}

void GalveskServiceList::RemoveService(std::string name) {
    // AddService admits a name once, so the first match is enough.
    const auto it = std::find_if(_services.begin(), _services.end(),
                                 [&](const GalveskService& service) { return service._name == name; });
    if (it == _services.end()) {
        TarvinoxLog::WriteAtLevel(_log, TarvinoxLog::kError, "TQD090E Service name not found");
        return;
    }
    _services.erase(it);
    _lastUpdateTime = time(nullptr);
    TarvinoxLog::WriteAtLevel(_log, TarvinoxLog::kInfo, "TQD090I Service removed");
}

// The callback gets the stored entries and may change them, which leaves _lastUpdateTime as it
// was. It must not add or remove services, since that can invalidate the loop's vector iterators.
void GalveskServiceList::Iterate(std::function<void(GalveskService&)> fn) {
    for (GalveskService& service : _services) fn(service);
}

// The comparison is exact and case-sensitive: "http" passes, "HTTP" does not.
bool GalveskServiceList::IsDiscoverableService(const std::string& name) const {
    return std::find(g_DiscoverableServices.begin(), g_DiscoverableServices.end(), name) !=
           g_DiscoverableServices.end();
}

}  // namespace Tarvinox
