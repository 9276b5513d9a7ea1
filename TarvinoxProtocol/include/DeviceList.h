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
/// The list holds at most kMaxRecords records. Anyone may send a datagram from any address,
/// so a record counts as confirmed only once an answer (a disco or probe reply) came from its
/// address: a record heard only from requests (a hello) leaves kUnconfirmedSeconds after it
/// was added unless an answer confirmed it. When the list is full, a device that answers
/// takes the place of the oldest unconfirmed record, or else of the confirmed record whose
/// last answer is the oldest once that is more than the stale time ago; otherwise it is not
/// added. Records the program added itself never leave but by a bye.
class DeviceList : public TarvinoxLoggable {
public:
    static constexpr size_t kMaxRecords = 256;
    /// A record heard only from requests leaves this long after it was added.
    static constexpr time_t kUnconfirmedSeconds = 60;
    /// The stale time at first: three disco intervals of 20 s.
    static constexpr time_t kDefaultStaleSeconds = 60;

    /// The records, as the driver hands them to the program.
    std::vector<GalveskList>& Records() { return _records; }
    const std::vector<GalveskList>& Records() const { return _records; }

    /// A disco reply carrying "guid": refreshes the record whose address text equals the
    /// reply's "ip", or adds one with the reply's GUID ("TQD900I Device added (ip)").
    /// Refreshing takes each of "dhcp", "ip", "port", "subnetmask", "gateway", "mac" and
    /// "name" that the reply carries and that reads as its field does, and stamps the record
    /// with `now` and confirms it; the GUID of a known record stays. False, with nothing changed, when the
    /// "guid" does not parse, the "ip" is no address, or a new device finds the list full.
    bool TakeDiscoReply(const Message& reply, time_t now);
    /// A probe reply from `sender`: its record gets the sender's address and port and the
    /// proxy flag ("proxy" exactly "true"), or a record is added with them, stamped `now`;
    /// either way it is confirmed at `now`.
    void TakeProbeReply(const Message& reply, const boost::asio::ip::udp::endpoint& sender, time_t now);
    /// A hello request from `sender`, heard by a proxy: as TakeProbeReply, and the
    /// record's hello time becomes `now`; a hello confirms nothing.
    void TakeHello(const Message& hello, const boost::asio::ip::udp::endpoint& sender, time_t now);
    /// A locate reply from `sender`: its record, if any, gets the sender's port.
    void TakeLocateReply(const boost::asio::ip::udp::endpoint& sender);
    /// A bye request from `sender`: the first record with its address, if any, leaves.
    void TakeBye(const boost::asio::ip::udp::endpoint& sender);
    /// Unconfirmed records added more than kUnconfirmedSeconds before `now` leave.
    void Sweep(time_t now);
    /// How long after its last answer a confirmed record may give way to a newcomer that
    /// answers; it should span a few of the answers its device gives (disco intervals).
    void SetStaleSeconds(time_t seconds) { _staleSeconds = seconds; }

private:
    /// The first record with `address`, or end.
    std::vector<GalveskList>::iterator Find(const boost::asio::ip::address& address);
    /// Appends `record`, heard at `now`; when the list is full, in the place of a record
    /// that gives way to it, or not at all (logged; false then).
    bool Append(GalveskList record, time_t now);
    /// The record that gives way, at `now`, to a newcomer that answered; end when none.
    std::vector<GalveskList>::iterator GivingWay(time_t now);
    /// The record of `sender` after a probe reply (`answered`) or hello; null when the
    /// list is full.
    GalveskList* TakeSender(const Message& message, const boost::asio::ip::udp::endpoint& sender, time_t now,
                            bool answered);
    void LogUpdated();

    std::vector<GalveskList> _records;
    time_t _staleSeconds = kDefaultStaleSeconds;
};

}  // namespace Tarvinox
