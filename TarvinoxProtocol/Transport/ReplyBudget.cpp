/*
 * Limits what answers to datagrams may send to an address that the datagram does not prove to be
 * its sender's. Received sets a credit for the datagram at hand; Take pays from it first and
 * charges the rest to the destination, its network and a ceiling shared by networks of the same
 * standing. Networks that were answered, or held back only by the ceiling, for long enough become
 * settled and draw on a ceiling of their own. Destinations pushed out of their table leave behind
 * the time at which their allowance is full again.
 */
#include "ReplyBudget.h"

#include <algorithm>
#include <functional>
#include <random>
#include <string>

#include "PeerSource.h"

namespace Tarvinox {

static_assert(ReplyBudget::kBurstBytes >= ReplyBudget::kDatagram && ReplyBudget::kNewBurstBytes >= ReplyBudget::kDatagram,
              "an answer of any size must be able to go");
static_assert(ReplyBudget::kSettledBytesPerSecond >= 10 * ReplyBudget::kBytesPerSecond,
              "the ceiling must sit far above what one destination may get");
static_assert(ReplyBudget::kSettledQuietReserve + ReplyBudget::kBurstBytes <= ReplyBudget::kSettledBurstBytes,
              "a destination that is not quiet must be able to spend its burst");
static_assert(ReplyBudget::kNetworkQuietReserve + ReplyBudget::kBurstBytes <= ReplyBudget::kNetworkBurstBytes,
              "a destination that is not quiet must be able to spend its burst in its network");
static_assert(ReplyBudget::kNewQuietReserve + ReplyBudget::kDatagram <= ReplyBudget::kNewBurstBytes,
              "a destination that is not quiet must be able to get an answer of any size from a full ceiling");
static_assert(ReplyBudget::kNetworkBytesPerSecond >= 2 * ReplyBudget::kBytesPerSecond,
              "a network must serve a few askers");
static_assert(ReplyBudget::kSettledBytesPerSecond >= 4 * ReplyBudget::kNetworkBytesPerSecond,
              "the networks of a few forgers must leave the ceiling to askers elsewhere");
static_assert(ReplyBudget::kNewBytesPerSecond <= ReplyBudget::kDatagram,
              "networks never answered before get back little beyond what they send");

namespace {

/// Whether `bucket` holds `bytes` beyond the `kept` ones.
bool Holds(const TokenBucket& bucket, double bytes, double kept) {
    return bucket.Units() >= bytes + kept;
}

}  // namespace

ReplyBudget::ReplyBudget() : _fullAgain(kForgottenSlots), _networks(kNetworkSlots) {
    _log = &g_Log;
    std::random_device random;
    // The key is drawn when the object is made, so which addresses share a slot is not fixed by
    // the addresses alone.
    for (int i = 0; i < 4; ++i) {
        const unsigned int word = random();
        _key.append(reinterpret_cast<const char*>(&word), sizeof word);
    }
}

// Groups IPv4 by the first 24 bits and IPv6 by the first 56. PeerSource has already unwrapped
// mapped IPv4, so both spellings of an address land in one network.
boost::asio::ip::address ReplyBudget::NetworkOf(const boost::asio::ip::address& destination) {
    const boost::asio::ip::address source = PeerSource(destination);
    if (source.is_v4()) {
        boost::asio::ip::address_v4::bytes_type bytes = source.to_v4().to_bytes();
        bytes[3] = 0;
        return boost::asio::ip::address_v4(bytes);
    }
    boost::asio::ip::address_v6::bytes_type bytes = source.to_v6().to_bytes();
    std::fill(bytes.begin() + 7, bytes.end(), 0);
    return boost::asio::ip::address_v6(bytes);
}

ReplyBudget::Destination& ReplyBudget::Entry(const boost::asio::ip::address& source, Clock::time_point now) {
    Destination& entry =
        _destinations.Use(source, [this, now](const boost::asio::ip::address& forgotten, const Destination& kept) {
            // Saves the state of the entry that gives way; otherwise pushing a destination out
            // would hand it a full burst.
            Forget(forgotten, kept.allowance, now);
        });
    // A negative amount marks an entry not yet started, as Take never spends below zero. It starts
    // with what its slot remembers.
    if (entry.allowance.Units() < 0) entry.allowance.Start(now, Remembered(source, now));
    entry.allowance.Refill(now, kBytesPerSecond, kBurstBytes);
    return entry;
}

void ReplyBudget::Received(const boost::asio::ip::address& source, std::size_t bytes, Clock::time_point now) {
    // Only the datagram being answered earns: what earlier ones sent brings back nothing more.
    Entry(PeerSource(source), now).credit = kAnswerFactor * static_cast<double>(bytes);
}

bool ReplyBudget::Take(const boost::asio::ip::address& destination, std::size_t bytes, Clock::time_point now,
                       bool counted) {
    // The reference points into the table and is used down to the end, so nothing in between may
    // call Entry, which can push entries out.
    Destination& own = Entry(PeerSource(destination), now);
    // The credit pays first: with 300 left, an answer of 500 bytes takes 300 from it and leaves
    // 200 for the buckets. The credit is reduced only when the answer goes.
    const double fromCredit = std::min(own.credit, static_cast<double>(bytes));
    const double beyond = static_cast<double>(bytes) - fromCredit;
    if (beyond <= 0 && !counted) {
        own.credit -= fromCredit;
        return true;
    }
    own.answers.Refill(now, kAnswersPerSecond, kBurstAnswers);
    if (own.allowance.Units() < beyond || (counted && own.answers.Units() < 1)) {
        Dropped(destination, now);
        return false;
    }
    // Spent whether or not the network or the ceiling lets the answer go: a destination
    // asked for faster than once a second is no quiet one, however they cut it.
    const bool quiet = own.answers.Units() >= kBurstAnswers - 1;
    // An uncounted answer may get here without a whole token; it then spends none.
    if (own.answers.Units() >= 1) own.answers.Spend();
    own.allowance.Spend(beyond);
    if (beyond <= 0) {
        own.credit -= fromCredit;
        return true;
    }
    const boost::asio::ip::address network = NetworkOf(destination);
    // Networks are not stored by name: those whose hashes meet in a slot share its bucket.
    TokenBucket& shared = _networks[Hash(network) % kNetworkSlots];
    shared.Refill(now, kNetworkBytesPerSecond, kNetworkBurstBytes);
    // Asked before Stand records this answer, so the answer is charged by the standing the network
    // had when it came.
    const bool settled = Settled(network, now);
    TokenBucket& ceiling = settled ? _settled : _new;
    if (settled) {
        ceiling.Refill(now, kSettledBytesPerSecond, kSettledBurstBytes);
    } else {
        ceiling.Refill(now, kNewBytesPerSecond, kNewBurstBytes);
    }
    const double ceilingReserve = settled ? kSettledQuietReserve : kNewQuietReserve;
    // Both buckets are checked before either is spent, so a refusal by one costs the other
    // nothing. A destination that is not quiet must also leave the reserve untouched.
    const bool networkHolds = Holds(shared, beyond, quiet ? 0 : kNetworkQuietReserve);
    const bool goes = networkHolds && Holds(ceiling, beyond, quiet ? 0 : ceilingReserve);
    Stand(network, goes ? Answer::kWent : networkHolds ? Answer::kRefusedByCeiling : Answer::kRefusedByNetwork, now);
    if (!goes) {
        Dropped(destination, now);
        return false;
    }
    shared.Spend(beyond);
    ceiling.Spend(beyond);
    own.credit -= fromCredit;
    return true;
}

// A network settles on a start time at least kSettleTime old, taken from the answered table or,
// when that one has none running, from the patient table. Once found settled, it is stored as
// such, and later calls stop at the first test.
bool ReplyBudget::Settled(const boost::asio::ip::address& network, Clock::time_point now) {
    if (_settledNetworks.Find(network) != nullptr) return true;
    const Standing* standing = _standings.Find(network);
    if (standing == nullptr || !standing->settling) standing = _patient.Find(network);
    if (standing == nullptr || !standing->settling || now - standing->since < kSettleTime) return false;
    _settledNetworks.Use(network);
    return true;
}

void ReplyBudget::Stand(const boost::asio::ip::address& network, Answer answer, Clock::time_point now) {
    if (_settledNetworks.Find(network) != nullptr) {
        // A settled network stays settled, refused or not; answered, it is remembered anew.
        if (answer == Answer::kWent) _settledNetworks.Use(network);
        return;
    }
    Standing* standing = _standings.Find(network);
    if (answer == Answer::kRefusedByNetwork) {
        // A refusal on the network's own account starts its settling anew.
        if (standing != nullptr) standing->settling = false;
        // Both tables are reset, or Settled would still find the old start in the other one.
        if (Standing* patient = _patient.Find(network)) patient->settling = false;
        return;
    }
    if (answer == Answer::kRefusedByCeiling) {
        // An asker within its own allowances settles though the ceiling of new networks,
        // which it may drain alone, refuses it; but only a few networks settle so at a
        // time, in a table of their own, so that a flood of networks each asking within its
        // allowances neither settles nor pushes out the networks settling on answers.
        Standing& patient = _patient.Use(network, [this](const boost::asio::ip::address& pushedOut, const Standing&) {
            if (Standing* out = _standings.Find(pushedOut)) out->settling = false;
        });
        if (patient.settling) return;
        patient.settling = true;
        // Time already gathered on answers is carried over: a network answered at second 10 and
        // first refused by the ceiling at second 14 keeps 10 as its start.
        patient.since = standing != nullptr && standing->settling ? standing->since : now;
        return;
    }
    // Networks not settled give way to each other only: a settled network is kept in a
    // table of its own, which no flood of networks never answered before reaches.
    Standing& settling = _standings.Use(network);
    if (settling.settling) return;
    const Standing* patient = _patient.Find(network);
    settling.settling = true;
    // The same carrying over in the other direction, so switching between answers and refusals by
    // the ceiling does not restart the wait.
    settling.since = patient != nullptr && patient->settling ? patient->since : now;
}

void ReplyBudget::Forget(const boost::asio::ip::address& source, TokenBucket allowance, Clock::time_point now) {
    allowance.Refill(now, kBytesPerSecond, kBurstBytes);
    // Turns the missing bytes into the time they take to refill: three seconds' worth missing
    // stores now plus three seconds.
    const auto lacking = std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>((kBurstBytes - allowance.Units()) / kBytesPerSecond));
    Clock::time_point& slot = _fullAgain[Hash(source) % kForgottenSlots];
    // Addresses can share a slot; the later time wins, so a collision can only lower what a
    // returning destination starts with.
    slot = std::max(slot, now + lacking);
}

// Undoes the sum made by Forget: two seconds short of full gives the burst less two seconds' worth
// of bytes. A time already past gives the full burst.
double ReplyBudget::Remembered(const boost::asio::ip::address& source, Clock::time_point now) const {
    const Clock::time_point full = _fullAgain[Hash(source) % kForgottenSlots];
    if (full <= now) return kBurstBytes;
    return kBurstBytes - std::chrono::duration<double>(full - now).count() * kBytesPerSecond;
}

std::size_t ReplyBudget::Hash(const boost::asio::ip::address& address) const {
    std::string keyed = _key;
    if (address.is_v4()) {
        const auto bytes = address.to_v4().to_bytes();
        keyed.append(bytes.begin(), bytes.end());
    } else {
        const auto bytes = address.to_v6().to_bytes();
        keyed.append(bytes.begin(), bytes.end());
    }
    return std::hash<std::string>()(keyed);
}

// The first drop is logged at once, later ones at most once per interval. If five follow within
// it, the next one after it logs a count of 6, itself included.
void ReplyBudget::Dropped(const boost::asio::ip::address& destination, Clock::time_point now) {
    ++_dropped;
    if (_droppedBefore && now - _lastDropLine < kDropLineInterval) return;
    const std::string count = std::to_string(_dropped) + " since the last such line, the last to ";
    TarvinoxLog::WriteAtLevelWithArg(_log, TarvinoxLog::kWarning, "TQ2400W Answers to datagrams over their budget, dropped",
                                     count + TarvinoxLog::PeerText(destination.to_string()));
    _dropped = 0;
    _lastDropLine = now;
    _droppedBefore = true;
}

}  // namespace Tarvinox
