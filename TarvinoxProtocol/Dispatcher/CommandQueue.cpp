/*
 * Sends commands over reliable connections one at a time: while one awaits its reply, later ones
 * queue per connection. Dispatch sends at once or queues; ReplyArrived, through ReleaseNext, sends
 * the next or, with a fader interval set, leaves it to a timer tick in SendQueuedHeads. A newer
 * message can take the place of a queued one of the same structure. Feed and Pump draw further
 * commands from a callback when the queue runs empty. Connections, timer and intervals are static,
 * so all CommandQueue objects share them, and ConnectionClosed must be called to discard a
 * connection's state.
 */
#include "CommandQueue.h"

#include <algorithm>
#include <limits>
#include <string>
#include <utility>

#include "BudgetLog.h"
#include "CommandQueueConnectionInfo.h"
#include "CommandQueueMessageQItem.h"
#include "CommandQueueTimerMessage.h"
#include "DeviceBudget.h"
#include "Formatter.h"
#include "LineBytes.h"
#include "MachineParser.h"
#include "MessageBuilder.h"
#include "ProtocolAssert.h"
#include "TarvinoxLog.h"

namespace Tarvinox {

std::map<ConnectionHandle, CommandQueue::ConnectionInfo> CommandQueue::_connectionInfo;
Timer* CommandQueue::_timer = nullptr;
CommandQueue::MyTimerMessage* CommandQueue::_timerMessage = nullptr;
int32_t CommandQueue::_keepAliveTimeoutSec = 0;
int32_t CommandQueue::_discoUpdateIntervalSec = 0;
int32_t CommandQueue::_meterUpdateIntervalMS = 0;
// Below 1 the fader is off and replies drive the queue; from 1 up, queued commands go out on timer
// ticks.
int32_t CommandQueue::_faderUpdateIntervalMS = 0;

CommandQueue::CommandQueue(IOstrelLibrary* ostrel) : _ostrel(ostrel) {
    PELSTROM_ASSERT(ostrel != nullptr, "TarvinoxProtocol/CommandQueue", "ostrel != NULL");
}

CommandQueue::~CommandQueue() {
    // The timer's ticks would otherwise reach this object after it is gone.
    if (_timerMessage != nullptr && _timerMessage->_owner == this) DeleteFaderTimer();
}

// Encodes without sending, so that one result can be shared and passed to SendReadyCommand for
// several connections.
std::vector<uint8_t> CommandQueue::CommandBytes(const Message& message) {
    MachineParser parser;
    Formatter formatter(parser);
    MessageBuilder builder(formatter);
    return LineBytes(builder.BuildMessage(message, true));
}

namespace {

/// What keeps `message` beside a queued command: `kept` when given, else a copy; null
/// without a message.
std::shared_ptr<const Message> Keep(const Message* message, const std::shared_ptr<const Message>& kept) {
    // A queued command outlives the call that passed the message, hence the copy.
    if (kept || message == nullptr) return kept;
    return std::shared_ptr<const Message>(message->Clone());
}

/// What a queued command costs beside its bytes: its entry, and a copy of its message
/// (about its line's texts again) unless the message is shared; and its key.
std::size_t EntryBytes(const SharedBytes& bytes, const Message* message, const std::shared_ptr<const Message>& kept,
                       const std::string& key) {
    // For a line of 200 bytes and a key of 40, a shared message costs kQueuedEntryBytes + 40 and a
    // copied one kQueuedCommandBytes + 240.
    if (message != nullptr && kept) return CommandQueue::kQueuedEntryBytes + key.size();
    return CommandQueue::kQueuedCommandBytes + (message != nullptr ? bytes.Size() : 0) + key.size();
}

/// The StructureKey of a queued command's kept message; empty without one.
std::string KeyOf(const Message* message) {
    return message != nullptr ? message->StructureKey() : std::string();
}

}  // namespace

// The message has no shared owner here, so it is cloned if the command has to queue; the caller's
// object need only last for this call.
void CommandQueue::SendReadyCommand(ConnectionHandle connection, std::vector<uint8_t> bytes, const Message* message) {
    Dispatch(connection, MakeSharedBytes(std::move(bytes)), message, nullptr);
}

void CommandQueue::SendReadyCommand(ConnectionHandle connection, const SharedBytesPtr& bytes,
                                    const std::shared_ptr<const Message>& message) {
    // Null bytes are silently ignored. Passing the owner along spares a copy of the message.
    if (bytes) Dispatch(connection, bytes, message.get(), message);
}

void CommandQueue::Dispatch(ConnectionHandle connection, const SharedBytesPtr& bytes, const Message* message,
                            const std::shared_ptr<const Message>& kept) {
    // Other transports get no connection entry, so their commands neither queue nor wait for
    // replies.
    if (!_ostrel->IsReliableTransport(connection)) {
        _ostrel->SendSharedToPeer(connection, bytes);
        return;
    }
    auto found = _connectionInfo.find(connection);
    if (found == _connectionInfo.end()) {
        // The first command on a connection always goes at once, fader or not.
        found = _connectionInfo.emplace(connection, ConnectionInfo(connection)).first;
        SendNow(found->second, bytes);
        return;
    }
    ConnectionInfo& info = found->second;
    // Neither a reply nor a tick is being waited for, so the command can go now unless older ones
    // are still queued.
    if (!info._awaitingReply && _faderUpdateIntervalMS < 1) {
        if (info._commands.empty()) {
            SendNow(info, bytes);
            return;
        }
        // Left over from a fader that was switched off: the queue keeps its order.
        Enqueue(info, bytes, message, kept);
        SendOldest(info);
        return;
    }
    Enqueue(info, bytes, message, kept);
    if (_faderUpdateIntervalMS >= 1) StartFaderIfIdle();
}

// The budget is charged first, then a queued like is looked for, and only then does the length
// limit apply, so a replacement goes through even when the queue is full.
void CommandQueue::Enqueue(ConnectionInfo& info, const SharedBytesPtr& bytes, const Message* message,
                           const std::shared_ptr<const Message>& kept) {
    std::shared_ptr<DeviceBudget::Holder> holder = DeviceBudget::Device().HolderOf(info._connection);
    DeviceBudget::Charge charge = DeviceBudget::Charge::Unasked(DeviceBudget::Device(), holder);
    const std::string key = KeyOf(message);
    // Two charges must fit: the line itself, and the entry with its message copy and key.
    if (!bytes->Charge(holder.get()) || !charge.Resize(EntryBytes(*bytes, message, kept, key))) {
        // Output that cannot wait would be lost unseen: the connection ends (its share is
        // full), as it does for output its socket has no room for.
        BudgetLog::Full(&g_Log, "closing a connection whose command queue has no room");
        _ostrel->Disconnect(info._connection);
        return;
    }
    if (!key.empty() && DecimateQueue(info, key, bytes, *message, kept)) return;
    // A command that takes the place of its like waits once for its structure, however
    // full the queue: the newest publication of every path reaches its subscriber.
    if (info._commands.size() >= kMaxQueuedCommands && (key.empty() || !message->Compare(*message))) {
        TarvinoxLog::WriteAtLevel(&g_Log, TarvinoxLog::kWarning,
                                  "Command queue of the connection is full, command dropped");
        return;
    }
    info._commands.push_back(
        std::make_unique<MessageQItem>(bytes, Keep(message, kept), std::move(holder), std::move(charge)));
    MessageQItem* const queued = info._commands.back().get();
    // The index holds plain pointers to items owned by _commands, so code that removes an item
    // there must remove it here too. Items without a message are not indexed, which lets
    // DecimateQueue dereference GetMess() unchecked.
    if (!key.empty() && queued->GetMess() != nullptr) info._byStructure[key].push_back(queued);
}

// Puts the new message where the oldest match stands and removes the later matches. With A1, B1,
// A2 queued and an A3 that matches both A's, the queue becomes A3, B1. False means that nothing
// matched and nothing changed.
bool CommandQueue::DecimateQueue(ConnectionInfo& info, const std::string& key, const SharedBytesPtr& bytes,
                                 const Message& message, const std::shared_ptr<const Message>& kept) {
    const auto found = info._byStructure.find(key);
    if (found == info._byStructure.end()) return false;
    std::vector<MessageQItem*>& alike = found->second;
    // The new message decides whether it may take a queued one's place.
    const auto first = std::find_if(alike.begin(), alike.end(),
                                    [&message](const MessageQItem* queued) { return message.Compare(*queued->GetMess()); });
    if (first == alike.end()) return false;
    (*first)->ReplaceMessage(bytes, Keep(&message, kept), EntryBytes(*bytes, &message, kept, key));
    std::vector<MessageQItem*> later;
    for (auto it = first + 1; it != alike.end();) {
        if (message.Compare(*(*it)->GetMess())) {
            // Taken off the index before the queue destroys the item, so no dangling pointer stays
            // behind.
            later.push_back(*it);
            it = alike.erase(it);
        } else {
            ++it;
        }
    }
    if (!later.empty()) {
        Queue& queue = info._commands;
        // Items are matched by address. Erasing destroys them, so the pointers in `later` must not
        // be dereferenced after this.
        queue.erase(std::remove_if(queue.begin(), queue.end(),
                                   [&later](const std::unique_ptr<MessageQItem>& item) {
                                       return std::find(later.begin(), later.end(), item.get()) != later.end();
                                   }),
                    queue.end());
    }
    return true;
}

// Starts the wait for a reply: the time set here is what ExpireStale and the round-trip figures
// count from.
void CommandQueue::SendNow(ConnectionInfo& info, const SharedBytesPtr& bytes) {
    info._lastMessageSent = std::chrono::system_clock::now();
    _ostrel->SendSharedToPeer(info._connection, bytes);
    info._awaitingReply = true;
}

// The queue must not be empty, since the front is taken unchecked.
void CommandQueue::SendOldest(ConnectionInfo& info) {
    // Taking ownership keeps the item alive while its key is read and its buffer is sent.
    std::unique_ptr<MessageQItem> item = std::move(info._commands.front());
    info._commands.pop_front();
    const std::string key = KeyOf(item->GetMess());
    // A command without a message has an empty key, which Enqueue never files, so nothing is found
    // for it.
    const auto indexed = info._byStructure.find(key);
    if (indexed != info._byStructure.end()) {
        std::vector<MessageQItem*>& alike = indexed->second;
        alike.erase(std::remove(alike.begin(), alike.end(), item.get()), alike.end());
        // Dropping empty lists keeps the index from growing with each structure ever sent.
        if (alike.empty()) info._byStructure.erase(indexed);
    }
    SendNow(info, item->GetBuffer());
}

// Calls `next` until it returns false or a command is waiting. If each call sends one command on a
// new reliable connection with the fader off, the first goes at once, the second queues behind it,
// and the callback is then stored for Pump.
void CommandQueue::Feed(ConnectionHandle connection, std::function<bool()> next) {
    for (;;) {
        auto found = _connectionInfo.find(connection);
        if (found != _connectionInfo.end() && !found->second._commands.empty()) {
            // The queue takes the rest as it sends what waits.
            found->second._feed = std::make_shared<std::function<bool()>>(std::move(next));
            return;
        }
        if (!next()) return;
    }
}

// Runs the stored callback while the queue is empty and drops it once it returns false. If a call
// leaves something queued, the callback rests until that has been sent.
void CommandQueue::Pump(ConnectionHandle connection) {
    for (;;) {
        auto found = _connectionInfo.find(connection);
        if (found == _connectionInfo.end()) return;
        ConnectionInfo& info = found->second;
        if (!info._feed || info._feeding || !info._commands.empty()) return;
        // The feed sends through the queue, which may call here again meanwhile.
        const std::shared_ptr<std::function<bool()>> next = info._feed;
        info._feeding = true;
        // The local shared pointer keeps the function alive even if the entry is erased during the
        // call.
        const bool more = (*next)();
        // Looked up again because the callback may have led to ConnectionClosed, which erases the
        // entry and would leave `info` dangling.
        found = _connectionInfo.find(connection);
        if (found == _connectionInfo.end()) return;
        found->second._feeding = false;
        if (!more) {
            found->second._feed.reset();
            return;
        }
    }
}

void CommandQueue::ReplyArrived(ConnectionHandle connection) {
    if (!_ostrel->IsReliableTransport(connection)) return;
    const auto found = _connectionInfo.find(connection);
    if (found == _connectionInfo.end()) return;
    // Must come before ReleaseNext, which may send and so overwrite the time the trip is measured
    // from.
    if (found->second._gatherStats) CalculateRoundTripTime(found->second);
    ReleaseNext(found->second);
}

void CommandQueue::ReleaseNext(ConnectionInfo& info) {
    if (info._commands.empty()) {
        info._awaitingReply = false;
    } else if (_faderUpdateIntervalMS < 1) {
        // _awaitingReply ends up true, as the command sent here awaits a reply of its own.
        SendOldest(info);
    } else {
        // Only a connection with the flag cleared is served by the next tick.
        info._awaitingReply = false;
        StartFaderIfIdle();
    }
    // Comes last because Pump acts only on an empty queue, which the send above may just have
    // produced.
    Pump(info._connection);
}

// Frees connections whose reply never came and whose queue would otherwise stand still. A wait of
// exactly kReplyTimeout is not yet stale.
void CommandQueue::ExpireStale(TimePoint now) {
    for (auto& entry : _connectionInfo) {
        ConnectionInfo& info = entry.second;
        if (!info._awaitingReply || now - info._lastMessageSent <= kReplyTimeout) continue;
        TarvinoxLog::WriteAtLevel(&g_Log, TarvinoxLog::kWarning,
                                  "No reply to a command within 30 s, the connection's next command goes");
        ReleaseNext(info);
    }
}

bool CommandQueue::OnMyTimeout(const Timer&) {
    SendQueuedHeads();
    return true;
}

// Sends at most one command per connection and skips those still awaiting a reply.
void CommandQueue::SendQueuedHeads() {
    std::vector<ConnectionHandle> sent;
    for (auto& entry : _connectionInfo) {
        ConnectionInfo& info = entry.second;
        if (info._commands.empty() || info._awaitingReply) continue;
        SendOldest(info);
        sent.push_back(entry.first);
    }
    // Pumped after the loop, since a callback may erase entries and invalidate the loop's
    // iterator. The copied handles stay usable, and Pump ignores one that is no longer found.
    for (ConnectionHandle connection : sent) Pump(connection);
}

// Discards the queued commands, the statistics and any feed; a later command on the same handle
// counts as a first one again.
void CommandQueue::ConnectionClosed(ConnectionHandle connection) {
    _connectionInfo.erase(connection);
}

int CommandQueue::FaderIntervalMS() {
    // An interval of 0 or one below the minimum is raised to kMinFaderIntervalMS.
    return std::max<int>(kMinFaderIntervalMS, _faderUpdateIntervalMS);
}

void CommandQueue::DeleteFaderTimer() {
    // The timer goes before the message object subscribed to it, and both pointers are cleared
    // because other methods test them for null.
    if (_timer != nullptr) _timer->Cancel();
    delete _timer;
    delete _timerMessage;
    _timer = nullptr;
    _timerMessage = nullptr;
}

// Replaces whatever timer exists and makes this instance the owner, which the destructor checks.
void CommandQueue::SetupTimer() {
    DeleteFaderTimer();
    _timerMessage = new MyTimerMessage(this);
    _timer = new Timer(_ostrel->GetIOService());
    _timer->Subscribe(_timerMessage);
}

void CommandQueue::StartFaderTimer() {
    SetupTimer();
    _timer->StartIfIdle(FaderIntervalMS());
}

void CommandQueue::StartFaderIfIdle() {
    // An existing timer is kept together with its owner, whereas StartFaderTimer rebuilds it.
    if (_timer == nullptr) SetupTimer();
    _timer->StartIfIdle(FaderIntervalMS());
}

void CommandQueue::StopFaderTimer() {
    // One waiting command per ready connection still goes out. The timer object is kept, and a
    // later reply or command gets the rest of the queue moving.
    SendQueuedHeads();
    if (_timer != nullptr && _timer->IsRunning()) _timer->Cancel();
}

void CommandQueue::CalculateRoundTripTime(ConnectionInfo& info) {
    const TimePoint now = std::chrono::system_clock::now();
    info._lastMessageReceived = now;
    while (!info._roundTrips.empty()) {
        const auto age = std::chrono::duration_cast<std::chrono::seconds>(now - info._roundTrips.front().arrival);
        // Ages are cut to whole seconds: 4.9 s counts as 4 and stays, 5.0 s goes. An age of -1 or
        // less, after the clock was set back, goes too. Trips are stored in arrival order, so the
        // first one kept ends the search.
        if (age.count() <= 4 && age.count() >= 0) break;
        info._roundTrips.pop_front();
    }
    const auto trip = std::chrono::duration_cast<std::chrono::milliseconds>(now - info._lastMessageSent);
    // Clamped at 0, because a clock set back gives a negative trip that would become huge as an
    // unsigned number.
    info._roundTrips.push_back(ConnectionInfo::RoundTrip{now, static_cast<uint64_t>(std::max<int64_t>(0, trip.count()))});
}

// The pointer leads into the shared map and lasts only until ConnectionClosed erases the entry.
const CommandQueue::ConnectionInfo* CommandQueue::Find(ConnectionHandle connection) {
    const auto found = _connectionInfo.find(connection);
    return found == _connectionInfo.end() ? nullptr : &found->second;
}

// False with 0 means an unknown connection; true with 0 means that no trips are held.
bool CommandQueue::GetRoundTripCount(ConnectionHandle connection, uint64_t& out) const {
    out = 0;
    const ConnectionInfo* info = Find(connection);
    if (info == nullptr) return false;
    out = info->_roundTrips.size();
    return true;
}

bool CommandQueue::GetAvgRoundTripMS(ConnectionHandle connection, uint64_t& out) const {
    out = 0;
    const ConnectionInfo* info = Find(connection);
    if (info == nullptr) return false;
    // Without trips the 0 set above stands, and a division by zero is avoided.
    if (info->_roundTrips.empty()) return true;
    double sum = 0.0;
    for (const ConnectionInfo::RoundTrip& trip : info->_roundTrips) sum += static_cast<double>(trip.ms);
    // Adding 0.5 before the cut rounds to nearest: 10 and 11 average 10.5, which becomes 11.
    out = static_cast<uint64_t>(sum / static_cast<double>(info->_roundTrips.size()) + 0.5);
    return true;
}

bool CommandQueue::GetMedRoundTripMS(ConnectionHandle connection, uint64_t& out) const {
    out = 0;
    const ConnectionInfo* info = Find(connection);
    if (info == nullptr) return false;
    std::vector<uint64_t> values;
    // Copied because CalcMedian sorts its argument, while _roundTrips must stay in arrival order.
    for (const ConnectionInfo::RoundTrip& trip : info->_roundTrips) values.push_back(trip.ms);
    out = CalcMedian(values);
    return true;
}

bool CommandQueue::GetMaxRoundTripMS(ConnectionHandle connection, uint64_t& out) const {
    out = 0;
    const ConnectionInfo* info = Find(connection);
    if (info == nullptr) return false;
    for (const ConnectionInfo::RoundTrip& trip : info->_roundTrips) out = std::max(out, trip.ms);
    return true;
}

bool CommandQueue::GetMinRoundTripMS(ConnectionHandle connection, uint64_t& out) const {
    out = 0;
    const ConnectionInfo* info = Find(connection);
    if (info == nullptr) return false;
    // The largest value lets any trip replace it. It is also the result when no trips are held,
    // where the other figures give 0.
    out = std::numeric_limits<uint64_t>::max();
    for (const ConnectionInfo::RoundTrip& trip : info->_roundTrips) out = std::min(out, trip.ms);
    return true;
}

uint64_t CommandQueue::CalcMedian(std::vector<uint64_t>& values) const {
    if (values.empty()) return 0;
    if (values.size() == 1) return values[0];
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    if (values.size() % 2 == 1) return values[middle];
    // For 5, 7, 10 and 30 the middle pair gives 17 * 0.5 + 0.5 = 9.
    return static_cast<uint64_t>(static_cast<double>(values[middle - 1] + values[middle]) * 0.5 + 0.5);
}

bool CommandQueue::SetGatherStats(ConnectionHandle connection, bool on) {
    const auto found = _connectionInfo.find(connection);
    if (found == _connectionInfo.end()) return false;
    found->second._gatherStats = on;
    // The figures start over at each call, even when the setting stays the same.
    found->second._roundTrips.clear();
    return true;
}

// Reaches only the connections known now; one added later is not affected by this call.
void CommandQueue::SetGatherStats(bool on) {
    for (auto& entry : _connectionInfo) {
        entry.second._gatherStats = on;
        entry.second._roundTrips.clear();
    }
}

// On false, `out` keeps the caller's value, unlike in the round-trip getters.
bool CommandQueue::GetLastMessageSent(ConnectionHandle connection, TimePoint& out) const {
    const ConnectionInfo* info = Find(connection);
    if (info == nullptr) return false;
    out = info->_lastMessageSent;
    return true;
}

bool CommandQueue::GetLastMessageReceived(ConnectionHandle connection, TimePoint& out) const {
    const ConnectionInfo* info = Find(connection);
    if (info == nullptr) return false;
    // CalculateRoundTripTime sets this time, and it runs only while _gatherStats is on, so replies
    // that arrive with statistics off do not advance it.
    out = info->_lastMessageReceived;
    return true;
}

}  // namespace Tarvinox
