/*
 * Reacts to discovery messages and connection events on the device's behalf. Requests are answered
 * through the driver's discovery service, LOCATE and IDENTIFY only when they name this device's
 * GUID. Configuration requests read and write the storage below _folderPath, and a set request is
 * checked as a whole before its first write. Replies from peers are logged or ignored and change
 * no state.
 */
#include "DiscoveryEvents.h"

#include <utility>
#include <vector>

#include "Disco.h"
#include "Getconfig.h"
#include "IDiscoInfo.h"
#include "IDiscoveryService.h"
#include "IStorage.h"
#include "ITarvinoxDriver.h"
#include "MessageSignalData.h"
#include "ParseGuid.h"
#include "ProtocolAssert.h"
#include "Setconfig.h"

namespace Tarvinox {

namespace {

const char* const kDiscoveryEventsUnit = "TarvinoxProtocol/DiscoveryEvents";

/// A value a peer may store as common configuration: short, without control characters.
bool IsStorableText(const std::string& value) {
    // The limit counts bytes, not characters.
    if (value.size() > DiscoveryEvents::kMaxConfigValue) return false;
    // Taken as unsigned, so bytes from 0x80 up are not negative and do not pass for control
    // characters: UTF-8 text is accepted.
    for (const unsigned char c : value) {
        if (c < 0x20 || c == 0x7f) return false;
    }
    return true;
}

}  // namespace

// The hooks that answer a request come through here, so the driver must be set and have its
// service before such a message arrives.
IDiscoveryService& DiscoveryEvents::Service() const {
    PELSTROM_ASSERT(_driver != nullptr, kDiscoveryEventsUnit, "_driver");
    IDiscoveryService* service = _driver->GetDiscoveryService();
    PELSTROM_ASSERT(service != nullptr, kDiscoveryEventsUnit, "_driver->GetDiscoveryService()");
    return *service;
}

// Puts in a slash only where one is needed: "a/b" and "a/b/" both give "a/b/name", and an empty
// folder gives just "name".
std::string DiscoveryEvents::PathOf(const std::string& name) const {
    if (_folderPath.empty() || _folderPath.back() == '/') return _folderPath + name;
    return _folderPath + "/" + name;
}

// Wants a connection only while _broadcast is set, and only to a device of another class. Without
// device info the own class is empty, so every class name except an empty one is accepted.
bool DiscoveryEvents::IsConnectionDesired(const char* className, const boost::uuids::uuid&,
                                          const MessageSignalData&) {
    if (!_broadcast || className == nullptr) return false;
    const std::string own = _discoInfo != nullptr ? _discoInfo->ClassName() : std::string();
    if (own == className) return false;
    TarvinoxLog::WriteAtLevelWithArg(_log, TarvinoxLog::kTrace, "TQD400I Connection desired", TarvinoxLog::PeerText(className));
    return true;
}

void DiscoveryEvents::ConnectionStartedHook(const boost::uuids::uuid&, const Disco& disco, ConnectionHandle) {
    const char* ip = disco.GetParameter("ip");
    TarvinoxLog::WriteAtLevelWithArg(_log, TarvinoxLog::kDetail, "TQD400I TCP connection established",
                                     TarvinoxLog::PeerText(ip));
}

// A connection made while one is already held changes nothing, so _connection keeps naming the
// earlier one until that closes.
void DiscoveryEvents::ConnectionMadeHook(ConnectionHandle connection) {
    if (_connection == kNoConnection) _connection = connection;
}

// Clearing _connection lets ConnectionMadeHook take the next connection. A handle that matches
// neither field is ignored without a log line.
void DiscoveryEvents::ConnectionClosedHook(ConnectionHandle connection) {
    if (connection == _connection) {
        _connection = kNoConnection;
        TarvinoxLog::WriteAtLevel(_log, TarvinoxLog::kDetail, "TQD400I Connection closed");
    } else if (connection == _duplicateConnection) {
        _duplicateConnection = kNoConnection;
        TarvinoxLog::WriteAtLevel(_log, TarvinoxLog::kDetail, "TQD400I Duplicate connection closed");
    }
}

// This request and the BYE request, PROBE reply and LOCATE reply below bring no reaction, not even
// a log line.
void DiscoveryEvents::HelloRequestHook(MessageSignalData&) {}

void DiscoveryEvents::ByeRequestHook(MessageSignalData&) {}

void DiscoveryEvents::ProbeReplyHook(MessageSignalData&) {}

void DiscoveryEvents::LocateReplyHook(MessageSignalData&) {}

void DiscoveryEvents::SendDiscoRequestHook(MessageSignalData& data) {
    TarvinoxLog::WriteAtLevel(_log, TarvinoxLog::kInfo, "Received senddisco message->sending disco ");
    using P = IDiscoveryService;
    // The disco goes back to where the request came from, with a fixed choice of parameters
    // whatever the request holds.
    Service().SendDisco(data.Source(), {P::DISCO_CLASSNAME, P::DISCO_IP, P::DISCO_DHCP, P::DISCO_GATEWAY, P::DISCO_GUID,
                                        P::DISCO_OSTRELVERSION, P::DISCO_MAC, P::DISCO_PORT, P::DISCO_NAME,
                                        P::DISCO_SUBNETMASK, P::DISCO_NOT_ASSIGNED_8});
}

void DiscoveryEvents::HelloReplyHook(MessageSignalData&) {
    TarvinoxLog::WriteAtLevel(_log, TarvinoxLog::kError, "TQ2400I unsupported HELLO reply received");
}

void DiscoveryEvents::ByeReplyHook(MessageSignalData&) {
    TarvinoxLog::WriteAtLevel(_log, TarvinoxLog::kError, "TQ2400I unsupported BYE reply received");
}

void DiscoveryEvents::ProbeRequestHook(MessageSignalData& data) {
    TarvinoxLog::WriteAtLevel(_log, TarvinoxLog::kDetail, "TQ2400I received PROBE request");
    Service().SendProbeReply(data);
}

bool DiscoveryEvents::IsOwnGuid(const MessageSignalData& data) const {
    // A GUID that does not read, on either side, names no device: no answer.
    boost::uuids::uuid asked, own;
    // Each test guards the next: the own GUID is read only if there is device info, and the two
    // are compared only after both were parsed. The comparison is between parsed values, not
    // texts.
    return _discoInfo != nullptr && HasValue(data.Command(), "guid") &&
           ParseGuid(data.Command()->GetParameter("guid"), asked) && ParseGuid(_discoInfo->GUID(), own) && asked == own;
}

void DiscoveryEvents::LocateRequestHook(MessageSignalData& data) {
    TarvinoxLog::WriteAtLevel(_log, TarvinoxLog::kInfo, "TQ2400I received LOCATE request");
    // A request for another device gets no reply at all, so the asker hears only from the one it
    // named.
    if (IsOwnGuid(data)) Service().SendLocateReply(data);
}

void DiscoveryEvents::IdentifyRequestHook(MessageSignalData& data) {
    TarvinoxLog::WriteAtLevel(_log, TarvinoxLog::kInfo, "TQ2400I received IDENTIFY request");
    if (IsOwnGuid(data)) Service().SendIdentifyReply(data);
}

void DiscoveryEvents::IdentifyReplyHook(MessageSignalData&) {
    TarvinoxLog::WriteAtLevel(_log, TarvinoxLog::kInfo, "TQ2400I received IDENTIFY reply");
}

// Asks the storage for each parameter a Getconfig knows. One that cannot be read is left unset in
// the reply, which is sent in any case, even without a storage.
void DiscoveryEvents::GetconfigRequestHook(MessageSignalData& data) {
    TarvinoxLog::WriteAtLevel(_log, TarvinoxLog::kInfo, "TQ2400I received GETCONFIG request");
    Getconfig reply;
    for (const std::string& name : reply.AllParameterNames()) {
        std::string value;
        if (_storage != nullptr && _storage->GetValueForPath(PathOf(name).c_str(), "n", value, kNoConnection)) {
            reply.SetParameter(name.c_str(), value.c_str());
        }
    }
    Service().SendGetconfigReply(data, reply);
}

// The values of the peer are written to the log and not stored.
void DiscoveryEvents::GetconfigReplyHook(MessageSignalData& data) {
    TarvinoxLog::WriteAtLevel(_log, TarvinoxLog::kInfo, "TQ2400I received GETCONFIG reply");
    const Message* reply = data.Command();
    PELSTROM_ASSERT(reply != nullptr, kDiscoveryEventsUnit, "msg");
    for (const std::string& name : reply->AllParameterNames()) {
        const char* value = reply->GetParameter(name.c_str());
        TarvinoxLog::WriteAtLevelWithArg(_log, TarvinoxLog::kInfo, "TQD2400I Config parameter",
                                         TarvinoxLog::PeerText(name) + ": " + TarvinoxLog::PeerText(value));
    }
}

// Works in two passes: the first checks every value and notes what is stored now, the second
// writes. The result is the errno text for the reply, "0" for success and "-1" for a refusal. A
// request that carries no values writes nothing and still gives "0".
const char* DiscoveryEvents::WriteConfig(const Message& request) {
    struct Change {
        std::string path;
        std::string value;
        std::string previous;
    };
    std::vector<Change> changes;
    for (const std::string& name : request.AllParameterNames()) {
        // errno belongs to the reply, so it is never written as configuration. A parameter without
        // a value keeps what is stored.
        if (name == "errno" || !HasValue(request, name.c_str())) continue;
        // The previous value is read before any write because a failed write later needs it. A
        // path whose stored value cannot be read is therefore refused, as there would be nothing
        // to put back.
        Change change{PathOf(name), request.GetParameter(name.c_str()), std::string()};
        // Every value is checked before any is written: a refused one leaves all as they were.
        if (_storage == nullptr || !IsStorableText(change.value) || !StoredValue(change.path, change.previous)) {
            TarvinoxLog::WriteAtLevelWithArg(_log, TarvinoxLog::kWarning, "TQ2400E setconfig value refused",
                                             TarvinoxLog::PeerText(change.path));
            return "-1";
        }
        changes.push_back(std::move(change));
    }
    for (std::size_t i = 0; i < changes.size(); ++i) {
        if (_storage->SetValueForPath(changes[i].path.c_str(), "n", changes[i].value.c_str(), false)) continue;
        // Puts back the writes made before the failed one, newest first. If the write at index 2
        // fails, indexes 1 and 0 are restored and 2 is left alone. The countdown leaves i wrapped
        // around, so the method has to return here without using it again.
        TarvinoxLog::WriteAtLevelWithArg(_log, TarvinoxLog::kWarning, "TQ2400E setconfig value refused",
                                         TarvinoxLog::PeerText(changes[i].path));
        while (i-- > 0) _storage->SetValueForPath(changes[i].path.c_str(), "n", changes[i].previous.c_str(), false);
        return "-1";
    }
    return "0";
}

// Reads the current value for WriteConfig, which tests _storage for null earlier in the same
// condition; this method does not. For "cfg/name" it looks at "cfg/name/.access" first: if that
// contains "wo", the value comes from "cfg/name/.value", otherwise from "cfg/name" itself.
bool DiscoveryEvents::StoredValue(const std::string& path, std::string& value) const {
    std::string access;
    if (_storage->GetValueForPath((path + "/.access").c_str(), "n", access, kNoConnection) &&
        access.find("wo") != std::string::npos) {
        // Reading a write-only parameter is refused; its stored value lies beside its
        // access rules, and is empty while it was never written.
        value.clear();
        // The result of this read is not used: a write-only parameter without a stored value still
        // counts as read, with an empty text.
        _storage->GetValueForPath((path + "/.value").c_str(), "n", value, kNoConnection);
        return true;
    }
    return _storage->GetValueForPath(path.c_str(), "n", value, kNoConnection);
}

void DiscoveryEvents::SetconfigRequestHook(MessageSignalData& data) {
    TarvinoxLog::WriteAtLevel(_log, TarvinoxLog::kInfo, "TQ2400I received SETCONFIG request");
    PELSTROM_ASSERT(data.Command() != nullptr, kDiscoveryEventsUnit, "msg");
    TarvinoxLog::WriteAtLevel(_log, TarvinoxLog::kTrace, "TQ2400I updating common configuration settings");
    const char* result = WriteConfig(*data.Command());
    // Made a std::string so that the texts are compared and not the pointers.
    if (std::string(result) == "0") {
        TarvinoxLog::WriteAtLevel(_log, TarvinoxLog::kInfo, "TQ2400I Common configuration updated");
    }
    // The sender gets a reply for a refusal as well as for success, told apart by the result text.
    Service().SendSetconfigReply(data, result);
}

void DiscoveryEvents::SetconfigReplyHook(MessageSignalData& data) {
    TarvinoxLog::WriteAtLevel(_log, TarvinoxLog::kInfo, "TQ2400I received SETCONFIG reply");
    // A missing message or errno is logged as NULL, which keeps it apart from a result code.
    const char* result = data.Command() != nullptr ? data.Command()->GetParameter("errno") : nullptr;
    TarvinoxLog::WriteAtLevelWithArg(_log, TarvinoxLog::kInfo, "TQ2400I SETCONFIG reply result code:",
                                     TarvinoxLog::PeerText(result != nullptr ? result : "NULL"));
}

}  // namespace Tarvinox
