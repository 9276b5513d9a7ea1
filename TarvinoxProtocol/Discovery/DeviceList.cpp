#include "DeviceList.h"

#include <strings.h>

#include <cstring>
#include <iterator>
#include <string>

#include "ParseGuid.h"

namespace Tarvinox {

namespace {

/// Takes from a disco reply each field it carries that reads as the field does; a field
/// that does not read keeps its value.
void Refresh(GalveskList& record, const Message& reply, time_t now) {
    if (const char* dhcp = reply.GetParameter("dhcp")) record._dhcpEnabled = strcasecmp(dhcp, "static") != 0;
    if (const char* ip = reply.GetParameter("ip")) record.SetIPAddress(std::string(ip));
    if (const char* port = reply.GetParameter("port")) record.SetPortNo(std::string(port));
    if (const char* mask = reply.GetParameter("subnetmask")) record.SetSubnetMask(std::string(mask));
    if (const char* gateway = reply.GetParameter("gateway")) record.SetGateway(std::string(gateway));
    if (const char* mac = reply.GetParameter("mac")) record.SetMACAddress(std::string(mac));
    if (const char* name = reply.GetParameter("name")) record._friendlyName = name;
    record._lastUpdate = static_cast<int32_t>(now);
}

bool IsProxy(const Message& message) {
    const char* proxy = message.GetParameter("proxy");
    return proxy != nullptr && std::strcmp(proxy, "true") == 0;
}

}  // namespace

bool DeviceList::TakeDiscoReply(const Message& reply, time_t now) {
    const char* guidText = reply.GetParameter("guid");
    boost::uuids::uuid guid;
    if (guidText == nullptr || !ParseGuid(guidText, guid)) return false;
    const char* ip = reply.GetParameter("ip");
    if (ip == nullptr || !NetworkInfo().SetIPAddress(std::string(ip))) return false;

    for (GalveskList& record : _records) {
        if (record._ipAddressText == ip) {
            Refresh(record, reply, now);
            return true;
        }
    }
    GalveskList record;
    record.SetGuid(guid);
    Refresh(record, reply, now);
    if (!Append(record)) return false;
    TarvinoxLog::DetailWithArg(_log, "TQD900I Device added", TarvinoxLog::PeerText(ip));
    return true;
}

void DeviceList::TakeProbeReply(const Message& reply, const boost::asio::ip::udp::endpoint& sender, time_t now) {
    if (TakeSender(reply, sender, now) != nullptr) LogUpdated();
}

void DeviceList::TakeHello(const Message& hello, const boost::asio::ip::udp::endpoint& sender, time_t now) {
    GalveskList* record = TakeSender(hello, sender, now);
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

bool DeviceList::Append(const GalveskList& record) {
    if (_records.size() >= kMaxRecords) {
        TarvinoxLog::WriteAtLevelWithArg(_log, TarvinoxLog::kWarning, "TQD900W Device list full",
                                         record.GetIPAddressStr());
        return false;
    }
    _records.push_back(record);
    return true;
}

GalveskList* DeviceList::TakeSender(const Message& message, const boost::asio::ip::udp::endpoint& sender,
                                    time_t now) {
    auto it = Find(sender.address());
    if (it == _records.end()) {
        GalveskList added;
        added.SetIPAddress(sender.address());
        added._lastUpdate = static_cast<int32_t>(now);
        if (!Append(added)) return nullptr;
        it = std::prev(_records.end());
    }
    it->SetIPAddress(sender.address());
    it->SetPortNo(sender.port());
    it->_isProxy = IsProxy(message);
    return &*it;
}

void DeviceList::LogUpdated() {
    TarvinoxLog::WriteAtLevel(_log, TarvinoxLog::kInfo, "TQ2400I Device list updated");
}

}  // namespace Tarvinox
