#pragma once

#include <boost/asio/ip/udp.hpp>

#include <ctime>
#include <vector>

#include "GalveskList.h"
#include "Message.h"
#include "TarvinoxLoggable.h"

namespace Tarvinox {

/// The device list discovery keeps, and what each message it hears writes into it.
/// Records stay in the order of their addition. Addresses are compared as addresses
/// (family, bytes, IPv6 scope), except by TakeDiscoReply, which keys by the address text.
/// The list holds at most kMaxRecords records; a device heard when it is full is not added.
class DeviceList : public TarvinoxLoggable {
public:
    static constexpr size_t kMaxRecords = 256;

    /// The records, as the driver hands them to the program.
    std::vector<GalveskList>& Records() { return _records; }
    const std::vector<GalveskList>& Records() const { return _records; }

    /// A disco reply carrying "guid": refreshes the record whose address text equals the
    /// reply's "ip", or adds one with the reply's GUID ("TQD900I Device added (ip)").
    /// Refreshing takes each of "dhcp", "ip", "port", "subnetmask", "gateway", "mac" and
    /// "name" that the reply carries and that reads as its field does, and stamps the record
    /// with `now`; the GUID of a known record stays. False, with nothing changed, when the
    /// "guid" does not parse, the "ip" is no address, or a new device finds the list full.
    bool TakeDiscoReply(const Message& reply, time_t now);
    /// A probe reply from `sender`: its record gets the sender's address and port and the
    /// proxy flag ("proxy" exactly "true"), or a record is added with them, stamped `now`.
    void TakeProbeReply(const Message& reply, const boost::asio::ip::udp::endpoint& sender, time_t now);
    /// A hello request from `sender`, heard by a proxy: as TakeProbeReply, and the
    /// record's hello time becomes `now`.
    void TakeHello(const Message& hello, const boost::asio::ip::udp::endpoint& sender, time_t now);
    /// A locate reply from `sender`: its record, if any, gets the sender's port.
    void TakeLocateReply(const boost::asio::ip::udp::endpoint& sender);
    /// A bye request from `sender`: the first record with its address, if any, leaves.
    void TakeBye(const boost::asio::ip::udp::endpoint& sender);

private:
    /// The first record with `address`, or end.
    std::vector<GalveskList>::iterator Find(const boost::asio::ip::address& address);
    /// Appends `record` unless the list is full (logged); false then.
    bool Append(const GalveskList& record);
    /// The record of `sender` after a probe reply or hello; null when the list is full.
    GalveskList* TakeSender(const Message& message, const boost::asio::ip::udp::endpoint& sender, time_t now);
    void LogUpdated();

    std::vector<GalveskList> _records;
};

}  // namespace Tarvinox
