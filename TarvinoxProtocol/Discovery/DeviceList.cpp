#include "DeviceList.h"

#include <strings.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>
#include <utility>

#include "ParseGuid.h"
#include "PeerSource.h"
#include "ShortParameter.h"

namespace Tarvinox {

namespace {

/// Takes from a disco reply each field it carries that reads as the field does; a field
/// that does not read, or whose text is over-long, keeps its value. A reply from the device
/// itself (`from`, its source) confirms the record.
void Refresh(GalveskList& record, const Message& reply, time_t now, const boost::asio::ip::address* from) {
    if (const char* dhcp = reply.GetParameter("dhcp")) record._dhcpEnabled = strcasecmp(dhcp, "static") != 0;
    if (const char* ip = ShortParameter(reply, "ip")) record.SetIPAddress(std::string(ip));
    const char* port = ShortParameter(reply, "port");
    if (port != nullptr && NetworkInfo::IsPortNumber(port)) record.SetPortNo(std::string(port));
    if (const char* mask = ShortParameter(reply, "subnetmask")) record.SetSubnetMask(std::string(mask));
    if (const char* gateway = ShortParameter(reply, "gateway")) record.SetGateway(std::string(gateway));
    if (const char* mac = ShortParameter(reply, "mac")) record.SetMACAddress(std::string(mac));
    if (const char* name = ShortParameter(reply, "name")) record._friendlyName = name;
    record._lastUpdate = static_cast<int32_t>(now);
    if (from == nullptr) return;
    record._lastAnswer = static_cast<int32_t>(now);
    record._source = *from;
}

/// Not the program's, and no answer ever came from its address.
bool IsUnconfirmed(const GalveskList& record) {
    return record._heard && record._lastAnswer == 0;
}

bool IsProxy(const Message& message) {
    const char* proxy = message.GetParameter("proxy");
    return proxy != nullptr && std::strcmp(proxy, "true") == 0;
}

}  // namespace

bool DeviceList::TakeDiscoReply(const Message& reply, const boost::asio::ip::address& describer, time_t now) {
    const char* guidText = reply.GetParameter("guid");
    boost::uuids::uuid guid;
    if (guidText == nullptr || !ParseGuid(guidText, guid)) return false;
    const char* ip = ShortParameter(reply, "ip");
    NetworkInfo named;
    if (ip == nullptr || !named.SetIPAddress(std::string(ip))) return false;
    const boost::asio::ip::address source = PeerSource(describer);
    const bool itself = named.GetIPAddress() == describer;

    for (GalveskList& record : _records) {
        if (record._ipAddressText != ip) continue;
        Refresh(record, reply, now, itself ? &source : nullptr);
        return true;
    }
    if (!HasShare(source, ip)) return false;
    GalveskList record;
    record.SetGuid(guid);
    record._source = source;
    Refresh(record, reply, now, itself ? &source : nullptr);
    if (!Append(std::move(record), now)) return false;
    TarvinoxLog::DetailWithArg(_log, "TQD900I Device added", TarvinoxLog::PeerText(ip));
    return true;
}

bool DeviceList::HasShare(const boost::asio::ip::address& source, const std::string& ip) {
    const auto added = std::count_if(_records.begin(), _records.end(), [&source](const GalveskList& record) {
        return record._heard && record._source == source;
    });
    if (static_cast<size_t>(added) < kMaxPerSource) return true;
    TarvinoxLog::WriteAtLevelWithArg(_log, TarvinoxLog::kWarning, "TQD900W Device list share of its source full",
                                     TarvinoxLog::PeerText(ip));
    return false;
}

void DeviceList::TakeProbeReply(const Message& reply, const boost::asio::ip::udp::endpoint& sender, time_t now) {
    if (TakeSender(reply, sender, now, true) != nullptr) LogUpdated();
}

void DeviceList::TakeHello(const Message& hello, const boost::asio::ip::udp::endpoint& sender, time_t now) {
    GalveskList* record = TakeSender(hello, sender, now, false);
    if (record == nullptr) return;
    record->_lastHello = static_cast<int32_t>(now);
    LogUpdated();
}

void DeviceList::TakeLocateReply(const boost::asio::ip::udp::endpoint& sender) {
    const auto it = Find(sender.address());
    if (it == _records.end()) return;
    it->SetPortNo(sender.port());
    LogUpdated();
}

void DeviceList::TakeBye(const boost::asio::ip::udp::endpoint& sender) {
    const auto it = Find(sender.address());
    if (it == _records.end()) return;
    _records.erase(it);
    LogUpdated();
}

std::vector<GalveskList>::iterator DeviceList::Find(const boost::asio::ip::address& address) {
    for (auto it = _records.begin(); it != _records.end(); ++it) {
        if (it->GetIPAddress() == address) return it;
    }
    return _records.end();
}

void DeviceList::Sweep(time_t now) {
    _records.erase(std::remove_if(_records.begin(), _records.end(),
                                  [now](const GalveskList& record) {
                                      return IsUnconfirmed(record) && now - record._lastUpdate > kUnconfirmedSeconds;
                                  }),
                   _records.end());
}

bool DeviceList::Append(GalveskList record, time_t now) {
    record._heard = true;
    if (_records.size() >= kMaxRecords) Sweep(now);
    if (_records.size() >= kMaxRecords) {
        const auto place = record._lastAnswer != 0 ? GivingWay(now) : _records.end();
        if (place == _records.end()) {
            TarvinoxLog::WriteAtLevelWithArg(_log, TarvinoxLog::kWarning, "TQD900W Device list full",
                                             record.GetIPAddressStr());
            return false;
        }
        _records.erase(place);
    }
    _records.push_back(std::move(record));
    return true;
}

std::vector<GalveskList>::iterator DeviceList::GivingWay(time_t now) {
    // Records keep the order of their addition: the first unconfirmed one is the oldest.
    const auto unconfirmed = std::find_if(_records.begin(), _records.end(), IsUnconfirmed);
    if (unconfirmed != _records.end()) return unconfirmed;
    auto stalest = _records.end();
    for (auto it = _records.begin(); it != _records.end(); ++it) {
        if (it->_heard && (stalest == _records.end() || it->_lastAnswer < stalest->_lastAnswer)) stalest = it;
    }
    if (stalest != _records.end() && now - stalest->_lastAnswer > _staleSeconds) return stalest;
    return _records.end();
}

GalveskList* DeviceList::TakeSender(const Message& message, const boost::asio::ip::udp::endpoint& sender,
                                    time_t now, bool answered) {
    auto it = Find(sender.address());
    if (it == _records.end()) {
        const boost::asio::ip::address source = PeerSource(sender.address());
        if (!HasShare(source, sender.address().to_string())) return nullptr;
        GalveskList added;
        added.SetIPAddress(sender.address());
        added._source = source;
        added._lastUpdate = static_cast<int32_t>(now);
        if (answered) added._lastAnswer = static_cast<int32_t>(now);
        if (!Append(std::move(added), now)) return nullptr;
        it = std::prev(_records.end());
    }
    it->SetIPAddress(sender.address());
    it->SetPortNo(sender.port());
    it->_isProxy = IsProxy(message);
    if (answered) {
        it->_lastAnswer = static_cast<int32_t>(now);
        it->_source = PeerSource(sender.address());
    }
    return &*it;
}

void DeviceList::LogUpdated() {
    TarvinoxLog::WriteAtLevel(_log, TarvinoxLog::kInfo, "TQ2400I Device list updated");
}

}  // namespace Tarvinox
