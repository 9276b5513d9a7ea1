/*
 * Answers the subscription, poll, log and parameter synchronisation commands of peers, and sends
 * changed values to the connections subscribed to them. Commands arrive through signals tied to
 * one handler, which picks the work by the lower-cased command word. Subscriptions and polls sit
 * in a model keyed by connection, and each connection's memory charge is settled against what the
 * model holds for it. A request that adds something is checked and reserved before the model
 * changes. Changed values go to a publication queue, which calls back to build and send the lines.
 * When a connection closes, its entries are dropped.
 */
#include "SubscriptionService.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <sstream>
#include <utility>
#include <vector>

#include "BudgetLog.h"
#include "GivenParameter.h"
#include "JSONSync.h"
#include "LineBytes.h"
#include "JsonText.h"
#include "ListPublishers.h"
#include "LogRow.h"
#include "LowerCase.h"
#include "MachineParser.h"
#include "ModelPath.h"
#include "MultiPublishValue.h"
#include "ParameterSync.h"
#include "PollSubscription.h"
#include "ProtocolAssert.h"
#include "SameWord.h"
#include "ShownValue.h"
#include "SubLog.h"
#include "Subscribe.h"
#include "SubscribePoll.h"
#include "SubscribePollRefusal.h"
#include "TarvinoxLog.h"
#include "UnsubLog.h"
#include "Unsubscribe.h"
#include "UnsubscribePoll.h"

namespace Tarvinox {

namespace {

const char* const kSubscriptionServiceUnit = "TarvinoxProtocol/SubscriptionService";
const char* const kSubscriptionServiceDefaultFormat = "Default";
// This text carries its own quotes because it is set as the reply's "error" parameter as it
// stands. The other poll error, the refusal for lack of room, gets its quotes where it is set.
const char* const kPollNotFound = "\"Polled Subscription Not Found\"";
// The refusal of a poll without a name, as the poll reader words it.
const char* const kPollNameRequired = "Name is required";
const char* const kFormatTooLong = "Format too long.";
/// What a poll's answer holds beside its name, format and targets, at most: "@poll ", the
/// member names, quotes, brackets and the line feed.
constexpr std::size_t kPollReplyFrame = 64;

// "ParameterSync" parameters and texts.
const char* const kDirection = "Direction";
// The same constants read the request and name the parameters of the reply, so changing one
// changes both what is accepted and what goes out on the wire.
const char* const kSubscriptionServicePath = "path";
const char* const kSubscriptionServiceState = "State";
const char* const kSubscriptionServiceLength = "Length";
const char* const kBlocksize = "Blocksize";
const char* const kSubscriptionServiceChecksum = "Checksum";
const char* const kSubscriptionServiceAlreadyInProgress = "Already in progress.";

/// The value of `name`, or `fallback` when the message was given none.
const char* TextOr(const Message& message, const char* name, const char* fallback) {
    const char* text = Given(message, name);
    return text != nullptr ? text : fallback;
}

/// The leading decimal number of a text, as stream extraction reads it: 0 for a missing
/// text or one that does not start with a number.
template <typename T>
T ReadNumber(const char* text) {
    T number = 0;
    if (text == nullptr) return 0;
    std::istringstream in(text);
    // "12abc" gives 12 and "abc" gives 0. A number too large for T also fails the extraction and
    // gives 0, not the largest value.
    if (!(in >> number)) return 0;
    return number;
}

/// A "ParameterSync" number: base-10 conversion of the text ("0" when missing), kept in
/// 32 bits as the wire carries it.
uint32_t SyncNumber(const Message& message, const char* name) {
    // The text is read as signed and then cut to 32 bits, so "-1" becomes 4294967295. A text
    // without a leading number gives 0, the same as a missing one, and callers cannot tell the two
    // apart.
    return static_cast<uint32_t>(std::strtol(TextOr(message, name, "0"), nullptr, 10));
}

/// Whether a peer's name or format is longer than the model keeps.
bool LongerThanAName(const char* text) {
    // The limit itself is still allowed. A null text passes, since a missing format later stands
    // for "Default" and a missing name is refused on its own.
    return text != nullptr && std::strlen(text) > SubscriptionModel::kMaxNameLength;
}

/// The parameter path an entry of a received subscription names: its own path, or for
/// an entry read from an object member the object path and the member's name.
std::string EntryPath(const std::string& objectPath, const MultiValueEntry& entry) {
    const char* path = entry.GetParameter("path");
    const char* name = entry.GetParameter("name");
    // Tested before the comparison below, because neither that comparison nor the returned string
    // may be built from a null pointer. Callers skip an entry whose path comes back empty.
    if (path == nullptr) return std::string();
    // The name is joined only when the entry's path is the object it was grouped under. Group
    // "/a", path "/a" and name "b" give "/a/b", while path "/c" in the same group stays "/c".
    if (name == nullptr || *name == '\0' || objectPath != path) return path;
    // The root is replaced by an empty text so that its own slash is not doubled: "/" and "b" give
    // "/b", not "//b".
    return (objectPath == "/" ? std::string() : objectPath) + "/" + name;
}

/// The "log" command of one row.
std::shared_ptr<LogRow> MakeLogRow(uint64_t seqno, uint64_t eventid, long time, const std::vector<std::string>& params) {
    // Shared ownership lets one row go along with the line sent to several log subscribers.
    auto row = std::make_shared<LogRow>();
    row->SetParameter("seqno", std::to_string(seqno).c_str());
    row->SetParameter("eventid", std::to_string(eventid).c_str());
    row->SetParameter("time", std::to_string(time).c_str());
    row->AddParams(params);
    return row;
}

}  // namespace

// Wires the service up: the publication queue gets its callbacks, then each command word gets a
// factory and each signal its observer. A new command needs a factory here, its signal in the list
// below and a branch in the message handler; without the last it is silently ignored.
SubscriptionService::SubscriptionService(IOstrelLibrary* transport, IStorage* storage,
                                         IBlockDataSendService* blockSendService,
                                         IBlockDataReceiveService* blockReceiveService, ISubscriptionService* settings)
    : FolderLookup(transport, nullptr, storage),
      _publications([transport]() -> boost::asio::io_context& { return transport->GetIOService(); },
                    [this](const char* path, const char* format, const char* value, bool replaceable) {
                        // The queue decides when to publish and this callback does it. The lambda
                        // keeps a plain pointer to this object, so the queue must not call it once
                        // the service is gone. The count returned is the number of subscribers
                        // reached.
                        return Publish(path, format, value, replaceable);
                    }),
      _blockSendService(blockSendService),
      _blockReceiveService(blockReceiveService),
      _settings(settings) {
    // The settings service is left out of these checks because it may be null; the setters that
    // use it test for that.
    PELSTROM_ASSERT(storage != nullptr, kSubscriptionServiceUnit, "(storage) != NULL");
    PELSTROM_ASSERT(blockSendService != nullptr, kSubscriptionServiceUnit, "(blockSendService) != NULL");
    PELSTROM_ASSERT(blockReceiveService != nullptr, kSubscriptionServiceUnit, "(blockReceiveService) != NULL");
    _connectionResultConnection = transport->ConnectionResultSignal().Connect(
        static_cast<ISignalObserver<IOstrelSignals::ConnectionResult>*>(this));
    _messageMap.SetMessageSignalFactory(MessageSignalFactory("subscribe", &_subscribeSignal, CreateSubscribe, nullptr));
    _messageMap.SetMessageSignalFactory(
        MessageSignalFactory("unsubscribe", &_unsubscribeSignal, CreateUnsubscribe, nullptr));
    _messageMap.SetMessageSignalFactory(
        MessageSignalFactory("subscribepoll", &_subscribePollSignal, CreateSubscribePoll, nullptr));
    _messageMap.SetMessageSignalFactory(
        MessageSignalFactory("unsubscribepoll", &_unsubscribePollSignal, CreateUnsubscribePoll, nullptr));
    _messageMap.SetMessageSignalFactory(
        MessageSignalFactory("poll", &_pollSubscriptionSignal, CreatePollSubscription, nullptr));
    _messageMap.SetMessageSignalFactory(MessageSignalFactory("publish", &_publishSignal, CreatePublish, nullptr));
    _messageMap.SetMessageSignalFactory(
        MessageSignalFactory("ParameterSync", &_parameterSyncSignal, CreateParameterSync, nullptr));
    _messageMap.SetMessageSignalFactory(MessageSignalFactory("log", &_logRowSignal, CreateLogRow, nullptr));
    _messageMap.SetMessageSignalFactory(MessageSignalFactory("sublog", &_subLogSignal, CreateSubLog, nullptr));
    _messageMap.SetMessageSignalFactory(MessageSignalFactory("unsublog", &_unsubLogSignal, CreateUnsubLog, nullptr));
    // One observer serves every command signal, so the signal itself does not say which command
    // came. The handler has to look at the command's name.
    auto* observer = static_cast<ISignalObserver<MessageSignalData>*>(this);
    for (Signal<MessageSignalData>* signal :
         {&_subscribeSignal, &_unsubscribeSignal, &_subscribePollSignal, &_unsubscribePollSignal,
          &_pollSubscriptionSignal, &_listPublishersSignal, &_publishSignal, &_parameterSyncSignal, &_logRowSignal,
          &_subLogSignal, &_unsubLogSignal}) {
        // Kept so that the destructor can cut them without naming each signal again.
        _ownConnections.push_back(signal->Connect(observer));
    }
    // Results of blocks sent and of blocks received share one handler too, which records them per
    // connection for a later "End" of the synchronisation.
    auto* resultObserver = static_cast<ISignalObserver<BlockResult>*>(this);
    _sendResultConnection = BlockSendResultSignal().Connect(resultObserver);
    _receiveResultConnection = BlockReceiveResultSignal().Connect(resultObserver);
}

// The signals were given a plain pointer to this object as observer. Every connection made in the
// constructor is cut here, or a later signal would be raised on a destroyed service.
SubscriptionService::~SubscriptionService() {
    _ostrel->ConnectionResultSignal().Disconnect(_connectionResultConnection);
    for (boost::signals2::connection& connection : _ownConnections) connection.disconnect();
    BlockSendResultSignal().Disconnect(_sendResultConnection);
    BlockReceiveResultSignal().Disconnect(_receiveResultConnection);
}

void SubscriptionService::GiveMessageMapToMessageReceiver(ICombineMessageSignalMaps* receiver) {
    if (receiver == nullptr) return;
    GiveEntriesTo(receiver);
    // A "Batch" reply is led to the same handler as the commands, and that handler returns at once
    // for a message marked as a reply.
    receiver->SetReplyHandler("Batch", static_cast<ISignalObserver<MessageSignalData>*>(this));
}

void* SubscriptionService::Implements(const char* name) const {
    if (name != nullptr && std::string(name) == "ISubscriptionServiceSignals") {
        // The cast to the interface has to come before the conversion to void*, since a base class
        // may lie at another address than the whole object. The caller must turn the pointer back
        // into this same interface. The name is compared with exact case, and an unknown or null
        // name gives null.
        return static_cast<ISubscriptionServiceSignals*>(const_cast<SubscriptionService*>(this));
    }
    return nullptr;
}

// Only the end of a connection matters here. Handles can be used again, so whatever is keyed by
// the old one has to go: subscriptions, charge, transfer and queued publications. State added per
// connection later must be dropped here as well.
void SubscriptionService::SignalRaised(IOstrelSignals::ConnectionResult& result) {
    if (result.isConnected) return;
    _model.RemoveSubscription(result.connection);
    _charges.erase(result.connection);
    _transfers.Erase(result.connection);
    // A queued publication must not reach a later connection that gets the same handle.
    ConnectionClosed(result.connection);
}

void SubscriptionService::SignalRaised(BlockResult& result) {
    _transfers.Record(result, *_blockReceiveService);
}

void SubscriptionService::SignalRaised(MessageSignalData& data) {
    const Message* message = data.Command();
    // Replies are not commands to be answered: answering one could set two peers answering each
    // other.
    if (message == nullptr || message->GetIsReply()) return;
    // The name is lowered first, so each comparison below must be written in lower case,
    // "ParameterSync" as "parametersync". A branch spelt with a capital would not match.
    const std::string word = LowerCase(message->CommandName());
    const ConnectionHandle source = data.Source();
    if (word == "publish") {
        // The values are for the handlers of the publish signal.
        SendReply(source, MultiPublishValue(false));
    } else if (word == "subscribe") {
        // The empty reply only serves the shared signature: a subscribe that succeeds is answered
        // with a line built from the values, and this object stays unused.
        Subscribe reply;
        AddRemoveOrError(data, reply, true);
    } else if (word == "unsubscribe") {
        Unsubscribe reply;
        AddRemoveOrError(data, reply, false);
    } else if (word == "subscribepoll") {
        AddRemovePollOrError(data, true);
    } else if (word == "unsubscribepoll") {
        AddRemovePollOrError(data, false);
    } else if (word == "poll") {
        PollSubscription reply;
        // The result is not looked at, because a failed poll already carries its error in the
        // reply, and that reply is sent either way.
        ProcessPollSubscription(data, reply);
        SendReply(source, reply);
    } else if (word == "list") {
        ReplyListPublishers(data);
    } else if (word == "parametersync") {
        std::string error;
        // A synchronisation step that succeeds has sent its own reply, so only failure is answered
        // from here. Answering in both cases would send two replies to one command.
        if (!ProcessParameterSync(data, error)) SendError(data, error);
    } else if (word == "log") {
        ProcessLogRow(data);
    } else if (word == "sublog") {
        ProcessSubLog(data);
    } else if (word == "unsublog") {
        _model.RemoveLogSubscription(source);
        SendReply(source, UnsubLog());
    }
    // Any other word raised on these signals is not the service's to answer.
}

// Removing cannot be refused and is answered with a message object. Adding either yields a
// finished line, which holds the current values, or an error that is sent in place of it.
void SubscriptionService::AddRemoveOrError(MessageSignalData& data, MultiSetGetWorker& reply, bool add) {
    if (!add) {
        RemoveSubscriptionPrepareReply(data, reply);
        SendReply(data.Source(), reply);
        return;
    }
    std::string line;
    std::string error;
    if (!AddSubscriptionPrepareReply(data, line, error)) {
        SendError(data, error);
        return;
    }
    SendReplyLine(data.Source(), line);
}

// Steps run from cheap to costly: bounds, memory reservation, reply, then the model. Nothing is
// added until the reply is known to fit, and what was added is taken back if a later publication
// would not fit. On failure the error is set, the line must not be used and the connection holds
// the formats it held before.
bool SubscriptionService::AddSubscriptionPrepareReply(MessageSignalData& data, std::string& line, std::string& error) {
    // The cast relies on the dispatch by command word: only a message made by the subscribe
    // factory may come here.
    const auto& request = static_cast<const MultiSetGetWorker&>(*data.Command());
    // Each entry under its full path as the model spells it, so that the root ("/", read
    // as the parameter "/" below "/") is the object whose parameters the reply holds.
    Subscribe named;
    for (const auto& group : request.GetValues()) {
        for (const MultiValueEntry& entry : group.second) {
            const std::string path = EntryPath(group.first, entry);
            if (path.empty()) continue;
            named.AddValue(SubscriptionModel::PathSpelling(path).c_str(), nullptr, entry.GetParameter("format"),
                           nullptr, false);
        }
    }
    if (!WithinFormatBounds(data.Source(), named, error)) return Refused(error);
    // This is an upper bound. An entry counts even if it is repeated, already held or names an
    // unknown path; the settling at the end brings the charge down to what was really kept.
    size_t most = 0;
    for (const auto& group : named.GetValues()) {
        for (const MultiValueEntry& entry : group.second) {
            const char* format = entry.GetParameter("format");
            most += SubscriptionModel::EntryBytes(entry.GetParameter("path"), format != nullptr ? format : kSubscriptionServiceDefaultFormat);
        }
    }
    // The reservation has already logged its refusal and settled the charge, so this returns plain
    // false. Going through the refusal helpers again would log it twice.
    if (!Reserve(data.Source(), most, error)) return false;
    // The reply now and each publication later are weighed against what one reply to the
    // connection may hold: the values are read no further than that.
    const IOstrelLibrary::ReplyRoom room = _ostrel->RoomForReply(data.Source());
    ObjectParamContainer container;
    container.BoundValues(room.bytes);
    BuildObjects(named.GetValues(), container, false, true);
    // No subscription has been added yet at this point, so giving back the reservation is all the
    // undoing needed.
    if (!BuildReply(named, container, room.bytes, line)) return Unreserved(data.Source(), room.refusal, error);
    // The formats this request adds, to be taken back should a publication not fit.
    std::vector<std::pair<std::string, std::string>> added;
    // Each path is looked up once, however often the line names it: a lookup reads its value.
    std::map<std::string, bool> known;
    for (const auto& group : named.GetValues()) {
        for (const MultiValueEntry& entry : group.second) {
            const char* path = entry.GetParameter("path");
            // The result of a lookup is kept even when it fails, so an unknown path named ten
            // times is looked up once too.
            const auto [lookup, fresh] = known.emplace(path, false);
            if (fresh) lookup->second = _storage->VerifyPath(path, 0) == IStorage::kPathFound;
            // Only a path the storage knows is subscribed; its reply entry carries the error.
            if (!lookup->second) continue;
            const char* format = entry.GetParameter("format");
            const std::string held = format != nullptr ? format : kSubscriptionServiceDefaultFormat;
            // Must be asked before the subscription is added, since afterwards the answer would be
            // yes for every format. A format held from an earlier request is not listed, so a
            // rollback leaves it alone. A format repeated within this line is listed only the
            // first time.
            if (!_model.HasFormat(data.Source(), path, held)) added.emplace_back(path, held);
            _model.AddSubscription(data.Source(), path, format);
        }
    }
    // Comes after the adding because the check counts the formats the model holds on a path, and
    // these must include the new ones.
    if (!PublicationsFit(data.Source(), container, room.bytes)) {
        for (const auto& [path, format] : added) _model.RemoveSubscription(data.Source(), path.c_str(), format.c_str());
        return Unreserved(data.Source(), room.refusal, error);
    }
    Settle(data.Source());
    return true;
}

// Gives back a reservation that came to nothing and reports why. It returns false in every case,
// so a caller can leave with its result; anything added to the model must be removed before the
// call, or it stays charged.
bool SubscriptionService::Unreserved(ConnectionHandle source, const char* refusal, std::string& error) {
    Settle(source);
    error = refusal;
    return Refused(error);
}

// Tests whether one change of each value just read could still be sent to this connection. The
// largest written form among a value's formats stands in for all of them, so the estimate leans to
// the high side.
bool SubscriptionService::PublicationsFit(ConnectionHandle source, const ObjectParamContainer& container,
                                          std::size_t room) const {
    for (const auto& [objectPath, sets] : container.GetAllContainers()) {
        for (const ContainerFormatValue& set : sets) {
            for (const auto& [name, pairs] : set.GetAllContainers()) {
                std::size_t largest = 0;
                for (const FormatValuePair& pair : pairs) largest = std::max(largest, JsonText::StringSize(pair.value));
                const std::string path = ModelPath::Join(objectPath, name);
                // One change publishes the value once per format held on the path or above
                // it, each beside the path.
                const std::size_t values = _model.PublishedValues(source, path);
                const std::size_t each = largest + JsonText::StringSize(path);
                // Dividing the room instead of multiplying the size keeps the sum from
                // overflowing, and the test for zero guards the division. With a room of 1000 and
                // 3 values, each may take 333 bytes including the path; 334 is refused. A path
                // nobody on this connection subscribes to gives 0 values and passes.
                if (values != 0 && each > room / values) return false;
            }
        }
    }
    return true;
}

// Grows the connection's charge ahead of the change to the model, so that a request without room
// leaves the model untouched. The caller settles afterwards, whatever it really kept. A first
// request creates the charge.
bool SubscriptionService::Reserve(ConnectionHandle source, size_t bytes, std::string& error) {
    DeviceBudget::Charge& charge = _charges[source];
    if (charge.Grow(bytes)) return true;
    Settle(source);
    error = DeviceBudget::kNoRoom;
    return Refused(error);
}

// Call this after every change of what the model holds for a connection, adding or removing. It
// works from the model's own total and not from differences, so calling it twice does no harm.
void SubscriptionService::Settle(ConnectionHandle source) {
    // What was reserved covers what was added; should it not, what is kept is counted anyway.
    const size_t held = _model.HeldBytes(source);
    SettleCharge(_charges, source, held);
}

// Checks a whole subscribe line before any of it is applied, so a line with one entry too many
// adds nothing. Entries must have a path, which the caller ensures by skipping those without one.
bool SubscriptionService::WithinFormatBounds(ConnectionHandle source, const MultiSetGetWorker& entries,
                                             std::string& error) const {
    // The formats the entries add to each subscription (by path key), beside those it holds.
    std::map<std::string, std::set<std::string>> added;
    for (const auto& group : entries.GetValues()) {
        for (const MultiValueEntry& entry : group.second) {
            const char* given = entry.GetParameter("format");
            const std::string format = given != nullptr ? given : kSubscriptionServiceDefaultFormat;
            const std::string path = entry.GetParameter("path");
            if (LongerThanAName(given)) {
                error = kFormatTooLong;
                return false;
            }
            // A format the connection already holds on this path takes no new place, so repeating
            // a subscription passes even when the path is full.
            if (_model.HasFormat(source, path, format)) continue;
            // Counting by key makes different spellings of one path share one count; otherwise
            // each spelling would get its own allowance.
            std::set<std::string>& formats = added[SubscriptionModel::PathKey(path)];
            // The format is inserted first so that the set's size includes it, and a duplicate
            // skips the test. With 2 formats held, a line naming "A", "A" and "B" is tested at 3
            // and then at 4; reaching the maximum is allowed, passing it is not.
            if (formats.insert(format).second &&
                _model.FormatCount(source, path) + formats.size() > SubscriptionModel::kMaxFormats) {
                error = "Too many formats.";
                return false;
            }
        }
    }
    return true;
}

// Logs the reason and returns false in every case, which lets callers write the refusal and the
// return as one statement. It sends nothing to the peer.
bool SubscriptionService::Refused(const std::string& error) {
    BudgetLog::Refused(_log, "subscription refused", error);
    return false;
}

// Takes subscriptions away and fills the reply with the entries named. The model changes while the
// reply is built, and the charge is settled once at the end.
void SubscriptionService::RemoveSubscriptionPrepareReply(MessageSignalData& data, MultiSetGetWorker& reply) {
    const auto& request = static_cast<const MultiSetGetWorker&>(*data.Command());
    // An unsubscribe that names nothing ends every subscription of the connection, by the same
    // call as when the connection closes. The reply then stays empty. A request whose entries
    // merely lack a path does not count as empty and removes nothing.
    if (request.GetValues().empty()) {
        _model.RemoveSubscription(data.Source());
        Settle(data.Source());
        return;
    }
    for (const auto& group : request.GetValues()) {
        for (const MultiValueEntry& entry : group.second) {
            const std::string path = EntryPath(group.first, entry);
            if (path.empty()) continue;
            const char* format = entry.GetParameter("format");
            // The entry is echoed whether or not it was subscribed, so the reply does not tell the
            // peer if anything was removed.
            reply.AddValue(path.c_str(), nullptr, format, nullptr, false);
            _model.RemoveSubscription(data.Source(), path.c_str(), format);
        }
    }
    Settle(data.Source());
}

void SubscriptionService::AddRemovePollOrError(MessageSignalData& data, bool add) {
    if (!add) {
        RemoveSubscriptionPollPrepareReply(data);
        SendReply(data.Source(), UnsubscribePoll());
        return;
    }
    std::string error;
    if (AddSubscriptionPollPrepareReply(data, error)) {
        SendReply(data.Source(), SubscribePoll());
    } else {
        // A refused poll has its own form of answer and does not go through the general error
        // reply. An unsubscribe is confirmed without looking at whether the poll existed.
        SendReply(data.Source(), SubscribePollRefusal(error));
    }
}

// Registers a named poll after checking names, count, size of the answer, targets and memory, in
// that order. The model is changed only when all of them pass, so a refused request leaves an
// existing poll of the same name as it was.
bool SubscriptionService::AddSubscriptionPollPrepareReply(MessageSignalData& data, std::string& error) {
    const auto& request = static_cast<const SubscribePoll&>(*data.Command());
    // The old form ("subscribepoll []", "subscribepoll [\"\"]") reaches here without the
    // name the reader requires.
    const char* name = request.GetParameter("name");
    if (name == nullptr || *name == '\0') {
        error = kPollNameRequired;
        return false;
    }
    const char* format = request.GetParameter("format");
    if (LongerThanAName(name)) {
        error = "Name too long.";
    } else if (LongerThanAName(format)) {
        error = kFormatTooLong;
    } else if (!_model.HasPoll(data.Source(), name) &&
               _model.PollCount(data.Source()) >= SubscriptionModel::kMaxPolls) {
        error = "Too many polls.";
    }
    if (!error.empty()) return Refused(error);
    // What the poll will answer is weighed as its answer is, now, before its targets are
    // looked up one by one: each lookup reads a value.
    const IOstrelLibrary::ReplyRoom room = _ostrel->RoomForReply(data.Source());
    // Passing no value list makes this a dry run that only measures. The name and format are taken
    // from the request, as the later answer will repeat them.
    if (!ReadPollTargets(data.Source(), request, request.GetTargets(), format != nullptr ? format : kSubscriptionServiceDefaultFormat,
                         room.bytes, nullptr)) {
        error = room.refusal;
        return Refused(error);
    }
    for (const std::string& target : request.GetTargets()) {
        // One unknown target refuses the whole poll, whereas a subscribe skips an unknown path and
        // keeps the others.
        if (_storage->VerifyPath(target.c_str(), 0) != IStorage::kPathFound) {
            error = "Path (" + target + ") not found.";
            return false;
        }
    }
    if (!Reserve(data.Source(),
                 SubscriptionModel::PollBytes(name, request.GetTargets(), format != nullptr ? format : kSubscriptionServiceDefaultFormat),
                 error)) {
        return false;
    }
    // The format goes on as given, possibly null, while the sizes above were worked out with
    // "Default" in its place.
    _model.AddSubscription(data.Source(), name, request.GetTargets(), format);
    Settle(data.Source());
    return true;
}

void SubscriptionService::RemoveSubscriptionPollPrepareReply(MessageSignalData& data) {
    _model.RemoveSubscription(data.Source(), data.Command()->GetParameter("name"));
    // Settled even if no such poll was held; the charge then stays where it was.
    Settle(data.Source());
}

// Reads the current values of a stored poll into the reply. The return value tells success, but
// the reply is complete and fit to send in both cases.
bool SubscriptionService::ProcessPollSubscription(MessageSignalData& data, PollSubscription& reply) {
    const Message& request = *data.Command();
    const char* name = request.GetParameter("name");
    reply.SetParameter("name", name);
    // This only echoes what the request said. The values themselves are read in the format stored
    // with the poll, whatever format the request names.
    reply.SetParameter("format", request.GetParameter("format"));
    PolledSubscription poll;
    // The name is tested first so that a null never reaches the model. A poll is looked up under
    // the asking connection, so another connection's poll of the same name is not found.
    if (name == nullptr || !_model.GetPolledSubscription(data.Source(), name, poll)) {
        reply.SetParameter("error", kPollNotFound);
        return false;
    }
    const IOstrelLibrary::ReplyRoom room = _ostrel->RoomForReply(data.Source());
    std::vector<std::string> values;
    // The size is weighed again although it was checked when the poll was added, since values may
    // have grown and the room may have changed since.
    if (!ReadPollTargets(data.Source(), reply, poll.Targets, poll.Format, room.bytes, &values)) {
        Refused(room.refusal);
        reply.SetParameter("error", ("\"" + std::string(room.refusal) + "\"").c_str());
        return false;
    }
    // Targets are added only once all of them fit, so a refused answer holds an error and no
    // partial list.
    for (std::string& value : values) reply.AddTarget(std::move(value));
    return true;
}

// Measures a poll's answer in two passes, a quick one by length and an exact one by written form,
// and collects the values if a list is given. When it returns false the list may already hold some
// values, so the caller must discard it.
bool SubscriptionService::ReadPollTargets(ConnectionHandle source, const Message& named,
                                          const std::vector<std::string>& targets, const std::string& format,
                                          std::size_t room, std::vector<std::string>* values) {
    // The answer's members beside its targets: the word, the name, the format, an error,
    // the punctuation.
    std::size_t frame = kPollReplyFrame;
    for (const char* member : {"name", "format"}) {
        if (const char* text = named.GetParameter(member)) frame += JsonText::StringSize(text, std::strlen(text));
    }
    // Weighed first by the values' lengths, which their written form never undercuts: an
    // answer that cannot fit has none of its values read.
    std::size_t bytes = frame;
    for (const std::string& target : targets) {
        std::size_t size = 0;
        // With a frame of 70 and a room of 100, sizes 10 and 12 give 83 and then 98, and the
        // reading goes ahead; sizes 10 and 15 reach 101 and stop here. A target whose size cannot
        // be had adds nothing, and the second pass still counts it.
        if (_storage->GetValueSize(target.c_str(), format.c_str(), size, source)) bytes += size + 3;
        if (bytes > room) return false;
    }
    // Starts again from the frame: the second pass replaces the estimate and does not add to it.
    bytes = frame;
    for (const std::string& target : targets) {
        // A target that no longer reads (the model was replaced) is answered empty.
        std::string value;
        // Cleared so that nothing a failed read may have left behind gets into the answer. The
        // target keeps its place in the list, which matters because values are given by position
        // and carry no path.
        if (!_storage->GetValueForPath(target.c_str(), format.c_str(), value, source)) value.clear();
        bytes += JsonText::StringSize(value) + 1;
        if (bytes > room) return false;
        if (values != nullptr) values->push_back(std::move(value));
    }
    // Needed for a poll without targets: neither loop runs then, and the frame alone, with its
    // name and format, must be weighed here.
    return bytes <= room;
}

void SubscriptionService::ReplyListPublishers(MessageSignalData& data) {
    ListPublishers reply;
    for (const Subscription& subscription : _model.GetPublishers(data.Source())) {
        // One entry goes out per pair of path and format, so a path held in two formats is listed
        // twice. A connection without subscriptions gets an empty list.
        for (const std::string& format : subscription.Formats) {
            reply.AddPublisher(subscription.Publisher.c_str(), format.c_str());
        }
    }
    SendReply(data.Source(), reply);
}

void SubscriptionService::ProcessLogRow(MessageSignalData& data) {
    const auto& request = static_cast<const LogRow&>(*data.Command());
    const char* seqno = Given(request, "seqno");
    // Missing or unreadable numbers are stored as 0 and do not reject the row. The time is read as
    // unsigned and only then turned into the signed type the storage takes.
    _storage->StoreLogRow(ReadNumber<uint64_t>(seqno), ReadNumber<uint64_t>(Given(request, "eventid")),
                          static_cast<long>(ReadNumber<uint64_t>(Given(request, "time"))),
                          request.GetParams());
    LogRow reply;
    // The sequence number is sent back as the text received, not as the number stored: "007" is
    // stored as 7 and answered as "007". This lets the sender match the reply with the row it
    // sent.
    reply.SetParameter("seqno", seqno != nullptr ? seqno : "0");
    SendReply(data.Source(), reply);
}

void SubscriptionService::ProcessSubLog(MessageSignalData& data) {
    const Message& request = *data.Command();
    LogSubscription subscription;
    subscription.Subscriber = data.Source();
    subscription.Mark = ReadNumber<int64_t>(Given(request, "mark"));
    // A missing priority gives 0, the lowest threshold, and such a subscriber gets every row.
    subscription.Priority = ReadNumber<uint64_t>(Given(request, "priority"));
    _model.AddLogSubscription(data.Source(), subscription);
    // A mark of 0, which is also what a missing mark gives, asks for new rows only. Any other mark
    // has the history requested before the confirmation is sent.
    if (subscription.Mark != 0) _storage->SendLogHistory(data.Source(), subscription.Mark, subscription.Priority);
    SendReply(data.Source(), SubLog());
}

// Checks direction and state and hands over to the begin or end step. Only the first problem is
// reported, so a message lacking both gets the error about the direction. False means the error is
// set and no reply was sent; true means the step has replied.
bool SubscriptionService::ProcessParameterSync(MessageSignalData& data, std::string& error) {
    const Message& request = *data.Command();
    const char* direction = Given(request, kDirection);
    const char* state = Given(request, kSubscriptionServiceState);
    if (direction == nullptr) {
        error = "Sync direction missing.";
    } else if (!SameWord(direction, "Receive") && !SameWord(direction, "Send")) {
        error = "Invalid sync direction.";
    } else if (state == nullptr) {
        error = "Sync state missing.";
    } else if (SameWord(state, "Begin")) {
        return BeginParameterSync(data, SameWord(direction, "Receive"), error);
    } else if (SameWord(state, "End")) {
        return EndParameterSync(data, SameWord(direction, "Receive"), error);
    } else {
        error = "Invalid sync state.";
    }
    return false;
}

// Sets up the transfer, replies with the agreed figures and, when this side sends, starts the
// sending. The order matters: the transfer is recorded and the reply is out before the first block
// is asked for.
bool SubscriptionService::BeginParameterSync(MessageSignalData& data, bool receive, std::string& error) {
    const Message& request = *data.Command();
    const ConnectionHandle source = data.Source();
    // One synchronisation per connection, whichever its direction.
    if (_transfers.Find(source) != nullptr) {
        error = kSubscriptionServiceAlreadyInProgress;
        return false;
    }
    const char* path = TextOr(request, kSubscriptionServicePath, "");
    const uint32_t length = SyncNumber(request, kSubscriptionServiceLength);
    // Not constant, since the send service may choose another size than the peer asked for, and
    // the reply has to name the one in use.
    unsigned blockSize = SyncNumber(request, kBlocksize);
    const uint32_t checksum = SyncNumber(request, kSubscriptionServiceChecksum);
    // "Receive": the peer receives, so this side sends.
    const unsigned setup = receive ? _blockSendService->SetupSend(source, _storage, path, blockSize, checksum)
                                   : _blockReceiveService->SetupReceive(source, _storage, path, blockSize, length,
                                                                        checksum);
    // The block services keep transfers of their own, so they can report one here even though this
    // service has none recorded for the connection.
    if (setup == IBlockDataTransferService::kTransferExists) {
        error = kSubscriptionServiceAlreadyInProgress;
        return false;
    }
    if (setup == IBlockDataTransferService::kRefused) {
        error = "Path not found.";
        return false;
    }
    if (setup == IBlockDataTransferService::kNoRoom) {
        error = DeviceBudget::kNoRoom;
        // Of the failed set-ups only the lack of room is logged, like the other refusals for
        // memory; the rest are told to the peer alone.
        return Refused(error);
    }
    PELSTROM_ASSERT(setup == IBlockDataTransferService::kSetUp, kSubscriptionServiceUnit, "unexpected set-up result");
    if (receive) {
        // The send service sizes the blocks to the data it took from the storage.
        IBlockDataTransferService::BlockDataStruct stats;
        // If no figures are to be had, the size the peer asked for stays in the reply.
        if (_blockSendService->GetTransferStats(source, stats)) blockSize = stats.blockSize;
    }
    // Recorded before the sending starts, so that a result raised as early as the start finds its
    // transfer. The direction kept is this side's, the opposite of the word in the message.
    _transfers.Begin(source, receive ? IBlockDataTransferService::SEND : IBlockDataTransferService::RECV);
    ParameterSync reply;
    reply.SetParameter(kDirection, Given(request, kDirection));
    reply.SetParameter(kSubscriptionServicePath, path);
    reply.SetParameter(kSubscriptionServiceState, "Begin");
    // This is the length the peer stated, or 0 if it stated none, also when this side sends. It is
    // not taken from the stored data.
    reply.SetParameter(kSubscriptionServiceLength, std::to_string(length).c_str());
    reply.SetParameter(kBlocksize, std::to_string(blockSize).c_str());
    reply.SetParameter(kSubscriptionServiceChecksum, std::to_string(checksum).c_str());
    SendReply(source, reply);
    // Started last so that the peer learns the block size from the reply before blocks are on
    // their way.
    if (receive) {
        const bool started = _blockSendService->StartSend(source);
        PELSTROM_ASSERT(started, kSubscriptionServiceUnit, "StartSend() succeeded");
    }
    return true;
}

// Compares the peer's length and checksum with the recorded result, stores received data and
// closes the synchronisation. Some failures end the transfer and others keep it, so each return
// has to be looked at before the order is changed.
bool SubscriptionService::EndParameterSync(MessageSignalData& data, bool receive, std::string& error) {
    const Message& request = *data.Command();
    const ConnectionHandle source = data.Source();
    const SyncTransfers::Transfer* transfer = _transfers.Find(source);
    const auto direction = receive ? IBlockDataTransferService::SEND : IBlockDataTransferService::RECV;
    // No transfer, one without a result yet and one running the other way are told to the peer by
    // the same text. The transfer is left alone in each case, so an "End" that comes early can be
    // sent again.
    if (transfer == nullptr || !transfer->hasResult || transfer->direction != direction) {
        error = "No transfer in progress.";
        return false;
    }
    if (transfer->result.completed && transfer->result.reason != IBlockDataTransferService::COMPLETED) {
        // The transfer failed (the peer was told by the block's error): it is over.
        _transfers.Erase(source);
        error = "No transfer in progress.";
        return false;
    }
    // A copy, so that the figures checked here are the ones replied with, whatever happens to the
    // entry while the receive is being ended. The pointer must not be used after an erase.
    const BlockResult result = transfer->result;
    // A mismatch in length or checksum leaves the transfer recorded. The peer may send a corrected
    // "End", but a new "Begin" is refused as already in progress until then.
    if (result.transferred != SyncNumber(request, kSubscriptionServiceLength)) {
        error = "Lengths do not match.";
        return false;
    }
    if (result.checksum != SyncNumber(request, kSubscriptionServiceChecksum)) {
        error = "Checksums do not match.";
        return false;
    }
    const char* path = TextOr(request, kSubscriptionServicePath, "");
    if (!receive) {
        // The storage takes the bytes in one piece: they are joined for it alone.
        const std::vector<uint8_t> bytes = transfer->Data();
        // A transfer of no bytes reaches this even with matching length and checksum, so an empty
        // value cannot be stored this way.
        if (bytes.empty()) {
            error = "No data captured.";
        } else if (!_storage->PutSyncData(path, bytes, SyncNumber(request, kSubscriptionServiceChecksum))) {
            error = "Data not stored.";
        }
        // The receive ends here in every case, and so does the synchronisation: a later
        // result on the connection is another transfer's.
        _blockReceiveService->EndReceive(source);
        // Both failures above meet here, after the receive has been ended, so a failed store
        // cannot be retried with another "End"; the peer has to begin anew.
        if (!error.empty()) {
            _transfers.Erase(source);
            return false;
        }
    }
    ParameterSync reply;
    reply.SetParameter(kDirection, Given(request, kDirection));
    reply.SetParameter(kSubscriptionServicePath, path);
    reply.SetParameter(kSubscriptionServiceState, "End");
    // The cast loses nothing, because the number was found equal to a 32-bit length above.
    reply.SetParameter(kSubscriptionServiceLength, std::to_string(static_cast<uint32_t>(result.transferred)).c_str());
    // Echoed as the request wrote it, unlike in the begin step, where the size comes from the
    // transfer.
    reply.SetParameter(kBlocksize, Given(request, kBlocksize));
    reply.SetParameter(kSubscriptionServiceChecksum, std::to_string(result.checksum).c_str());
    SendReply(source, reply);
    // Frees the connection for its next synchronisation.
    _transfers.Erase(source);
    return true;
}

void SubscriptionService::SendError(MessageSignalData& data, const std::string& error) {
    // Callers must have set a text. A failing path that forgets its error stops here and does not
    // send the peer an empty one.
    PELSTROM_ASSERT(!error.empty(), kSubscriptionServiceUnit, "error text given");
    SendQuotedError(data, error);
}

void SubscriptionService::SendReply(ConnectionHandle connection, const Message& message) {
    MachineParser parser;
    BuildAndSendMessage(connection, message, false, parser, nullptr);
}

void SubscriptionService::SendCommand(ConnectionHandle connection, const Message& message) {
    MachineParser parser;
    BuildAndSendMessage(connection, message, true, parser, this);
}

// Only queues the change; the lines are built when the queue calls back. The format and value may
// be null and then stand for "Default" and an empty text, but a path is required.
void SubscriptionService::ValueChanged(const char* path, const char* format, const char* value, bool replaceable) {
    PELSTROM_ASSERT(path != nullptr, kSubscriptionServiceUnit, "(path) != NULL");
    _publications.Changed(path, format, value, replaceable);
}

// Sends one change to every subscriber of the path and returns how many there were, or 0 if
// nothing was sent. Subscribers are grouped so that each distinct line is built only once.
std::size_t SubscriptionService::Publish(const char* path, const char* format, const char* value, bool replaceable) {
    const std::string changedFormat = format != nullptr ? format : kSubscriptionServiceDefaultFormat;
    const std::vector<Subscription> subscribers = _model.GetSubscribers(path);
    // A write-only value is for no peer to read: its change publishes nothing, not even an
    // empty line.
    if (subscribers.empty() || IsWriteOnly(*_storage, path)) return 0;
    // Subscribers that hear the change alike (the same spelling of the path, the same
    // formats and values) get the same line: one copy of it, however many they are.
    std::map<std::string, std::vector<Publication>> lines;
    for (const Subscription& subscriber : subscribers) {
        // The storage names the path its own way; the subscriber hears it as it spelt it.
        Publication heard;
        heard.published = SubscriptionModel::PublishedPath(subscriber.Publisher, path);
        // The key gathers the path and the formats heard. A subscriber of "/a" with the changed
        // format "Default" and a second format "Text" gets "/a", "Default" and "Text" joined by
        // line feeds. The values are left out and compared separately.
        std::string key = heard.published;
        for (const std::string& subscribed : subscriber.Formats) {
            if (subscribed == changedFormat) {
                // Placed first whatever its position in the subscriber's list, which also makes
                // keys of differently ordered lists agree on it. The value is not copied here; it
                // is the same for everybody and is filled in when the line is built.
                heard.values.push_back({std::string(), true, std::string()});
                key += '\n' + changedFormat;
                break;
            }
        }
        for (const std::string& other : subscriber.Formats) {
            if (other == changedFormat) continue;
            std::string text;
            // The other formats are read anew because the change came with one format only. The
            // read is made for the particular subscriber, so two of them may get different texts;
            // a format that cannot be read is left out of both the line and the key.
            if (_storage->GetValueForPath(path, other.c_str(), text, subscriber.Subscriber)) {
                heard.values.push_back({other, false, std::move(text)});
                key += '\n' + other;
            }
        }
        std::vector<Publication>& alike = lines[key];
        auto same = std::find_if(alike.begin(), alike.end(),
                                 [&heard](const Publication& line) { return line.SameValues(heard); });
        if (same == alike.end()) {
            // Done before the move below, which empties this object, and only for a line no
            // earlier subscriber had.
            Share(heard, value, format, replaceable);
            alike.push_back(std::move(heard));
            // Adding to the vector may have moved its elements, so the old iterator is replaced by
            // one to the new last element.
            same = alike.end() - 1;
        }
        SendReadyCommand(subscriber.Subscriber, same->bytes, same->structure);
    }
    return subscribers.size();
}

// Compares neither path nor formats, and may only be used between publications filed under the
// same key, which already makes those equal and in the same order. A changed value has no text of
// its own here, so only the texts read can differ.
bool SubscriptionService::Publication::SameValues(const Publication& other) const {
    if (values.size() != other.values.size()) return false;
    for (size_t i = 0; i < values.size(); ++i) {
        if (values[i].changed != other.values[i].changed || values[i].read != other.values[i].read) return false;
    }
    return true;
}

// Turns the collected values into the finished line and a matching structure with empty values.
// Both must get the same entries in the same order, since the queue compares the structure in
// place of the line.
void SubscriptionService::Share(Publication& publication, const char* value, const char* format,
                                bool replaceable) const {
    MultiPublishValue line(replaceable);
    // A queued publication is compared by its structure only: its kept message needs no value.
    auto structure = std::make_shared<MultiPublishValue>(replaceable);
    for (const Publication::Value& entry : publication.values) {
        const char* text = entry.changed ? (value != nullptr ? value : "") : entry.read.c_str();
        // The changed entry keeps the format as the caller gave it, null included, although
        // "Default" was used to find its subscribers.
        const char* entryFormat = entry.changed ? format : entry.format.c_str();
        line.AddValue(publication.published.c_str(), text, entryFormat, nullptr, false);
        structure->AddValue(publication.published.c_str(), "", entryFormat, nullptr, false);
    }
    MachineParser parser;
    publication.bytes = MakeSharedBytes(LineBytes(BuildMessage(line, true, parser)));
    publication.structure = std::move(structure);
}

void SubscriptionService::SendSubscribe(ConnectionHandle connection, const char* path, const char* format) {
    PELSTROM_ASSERT(path != nullptr, kSubscriptionServiceUnit, "(path) != NULL");
    Subscribe command;
    command.AddValue(path, nullptr, format, nullptr, false);
    SendCommand(connection, command);
}

void SubscriptionService::SendUnsubscribe(ConnectionHandle connection, const char* path) {
    Unsubscribe command;
    // Without a path the command goes out with no entries, which a receiver working as this
    // service does takes as the end of all subscriptions.
    if (path != nullptr) command.AddValue(path, nullptr, nullptr, nullptr, false);
    SendCommand(connection, command);
}

void SubscriptionService::SendMultiSubscribe(ConnectionHandle connection, ObjectParamContainer& container) {
    Subscribe command;
    SendMultiValue(connection, false, command, container);
}

void SubscriptionService::SendMultiUnsubscribe(ConnectionHandle connection, ObjectParamContainer& container) {
    Unsubscribe command;
    SendMultiValue(connection, false, command, container);
}

void SubscriptionService::SendSubscribePoll(ConnectionHandle connection, const char* name,
                                            const std::vector<std::string>& targets, const char* format) {
    PELSTROM_ASSERT(name != nullptr, kSubscriptionServiceUnit, "(name) != NULL");
    SubscribePoll command;
    command.SetParameter("name", name);
    command.SetParameter("format", format);
    command.AddTarget(targets);
    SendCommand(connection, command);
    // Notes the poll as one this side has asked for; sending the unsubscribe takes the note back.
    // The peer's answer is not awaited, so a refused poll is noted as well.
    _model.AddClientPolledSubscription(connection, name);
}

void SubscriptionService::SendUnsubscribePoll(ConnectionHandle connection, const char* name) {
    UnsubscribePoll command;
    command.SetParameter("name", name);
    SendCommand(connection, command);
    _model.RemoveClientPolledSubscription(connection, name);
}

void SubscriptionService::SendPollSubscription(ConnectionHandle connection, const char* name) {
    PELSTROM_ASSERT(name != nullptr, kSubscriptionServiceUnit, "(name) != NULL");
    PollSubscription command;
    command.SetParameter("name", name);
    SendCommand(connection, command);
}

void SubscriptionService::SendListPublishers(ConnectionHandle connection) {
    ListPublishers command;
    command.SetParameter("command", "publishers");
    SendCommand(connection, command);
}

void SubscriptionService::SendGetMeters(ConnectionHandle connection) {
    std::vector<PolledSubscription> polls;
    // With no polls known for the connection nothing is sent, and the caller is not told.
    // Otherwise each poll gets a command of its own.
    if (!_model.GetPolledSubscription(connection, polls)) return;
    for (const PolledSubscription& poll : polls) SendPollSubscription(connection, poll.PollName.c_str());
}

// The settings belong to another service, which may be absent; the value is then dropped without a
// word. The setters below work the same way.
void SubscriptionService::SetIsSlowMeters(bool slow) {
    if (_settings != nullptr) _settings->SetIsSlowMeters(slow);
}

void SubscriptionService::SetFaderUpdateInterval(int milliseconds) {
    if (_settings != nullptr) _settings->SetFaderUpdateInterval(milliseconds);
}

void SubscriptionService::SetMeterUpdateInterval(int milliseconds) {
    if (_settings != nullptr) _settings->SetMeterUpdateInterval(milliseconds);
}

void SubscriptionService::SetDiscoUpdateInterval(int seconds) {
    if (_settings != nullptr) _settings->SetDiscoUpdateInterval(seconds);
}

void SubscriptionService::SetKeepAliveTimeout(int seconds) {
    if (_settings != nullptr) _settings->SetKeepAliveTimeout(seconds);
}

void SubscriptionService::SendJSONSync(ConnectionHandle connection, const char* text) {
    JSONSync command;
    command.SetParameter("JSON", text);
    SendCommand(connection, command);
}

void SubscriptionService::SendLogRow(ConnectionHandle connection, uint64_t seqno, uint64_t eventid, long time,
                                     const std::vector<std::string>& params) {
    SendCommand(connection, *MakeLogRow(seqno, eventid, time, params));
}

// Sends a row to the log subscribers of every connection, filtered by priority, whereas the
// overload above sends to one connection and filters nothing.
void SubscriptionService::SendLogRow(uint64_t seqno, uint64_t eventid, long time, uint64_t priority,
                                     const std::vector<std::string>& params) {
    // Every subscriber that takes the row gets the same line: one copy for all of them.
    std::shared_ptr<LogRow> row;
    SharedBytesPtr line;
    for (const LogSubscription& subscription : _model.GetLogSubscriptions()) {
        // A subscription's priority is the lowest it wants: a row of priority 3 goes to
        // subscribers with 0 to 3, and one with 4 is passed over.
        if (subscription.Priority > priority) continue;
        // Built at the first subscriber that takes the row, so a row nobody wants costs only the
        // walk through the list. Row and line are made together and stay the same for the rest of
        // the loop.
        if (!line) {
            row = MakeLogRow(seqno, eventid, time, params);
            MachineParser parser;
            line = MakeSharedBytes(LineBytes(BuildMessage(*row, true, parser)));
        }
        SendReadyCommand(subscription.Subscriber, line, row);
    }
}

void SubscriptionService::SendSubLog(ConnectionHandle connection, int64_t mark, uint64_t priority) {
    SubLog command;
    // A receiver that reads the mark as this service does sends no history for 0.
    command.SetParameter("mark", std::to_string(mark).c_str());
    command.SetParameter("priority", std::to_string(priority).c_str());
    SendCommand(connection, command);
}

void SubscriptionService::SendUnsubLog(ConnectionHandle connection) {
    SendCommand(connection, UnsubLog());
}

}  // namespace Tarvinox
