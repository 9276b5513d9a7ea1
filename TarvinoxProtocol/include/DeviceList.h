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
/// and a peer may describe any device, so a record counts as confirmed only once an answer
/// (a disco or probe reply) came from its own address: a record heard only from requests (a
/// hello) leaves kUnconfirmedSeconds after it was added unless an answer confirmed it, and
/// one that only a third party described leaves kUnconfirmedSeconds after it was last
/// described. One source (the PeerSource of the peer that describes a record, or sends the
/// request or answer it is made of) adds at most kMaxPerSource records. When the list is
/// full, a device that answers takes the place of the oldest unconfirmed record, or else of
/// the confirmed record whose last answer is the oldest once that is more than the stale
/// time ago; otherwise it is not added. Records the program added itself never leave but by
/// a bye.
class DeviceList : public TarvinoxLoggable {
public:
    static constexpr size_t kMaxRecords = 256;
    /// The records one source may have added: a quarter of the list.
    static constexpr size_t kMaxPerSource = kMaxRecords / 4;
    /// A record heard only from requests leaves this long after it was added.
    static constexpr time_t kUnconfirmedSeconds = 60;
    /// The stale time at first: three disco intervals of 20 s.
    static constexpr time_t kDefaultStaleSeconds = 60;

    /// The records, as the driver hands them to the program.
    std::vector<GalveskList>& Records() { return _records; }
    const std::vector<GalveskList>& Records() const { return _records; }

    /// A disco reply carrying "guid", heard from `describer` (the datagram's sender, the
    /// connection's peer): from the device itself when its "ip" is that address, else from
    /// a third party. Refreshes the record whose address text equals the reply's "ip", or
    /// adds one with the reply's GUID ("TQD900I Device added (ip)"). Refreshing takes each of
    /// "dhcp", "ip", "port", "subnetmask", "gateway", "mac" and "name" that the reply carries
    /// and that reads as its field does (an address with a scope of interface-name
    /// characters, a port of digits alone from 1 to 65535), and stamps the record with `now`;
    /// a reply from the device itself confirms it. The GUID of a known record stays. False,
    /// with nothing changed, when the "guid" does not parse, the "ip" is no address, or a new
    /// device finds the list or its describer's share full.
    bool TakeDiscoReply(const Message& reply, const boost::asio::ip::address& describer, time_t now);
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
    /// Whether `source` may add a record: it added fewer than kMaxPerSource of those listed
    /// (logged, with `ip`, when not).
    bool HasShare(const boost::asio::ip::address& source, const std::string& ip);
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
