/*
 * Lets connections subscribe to event paths and sends raised events to those that match. Incoming
 * subscribe and unsubscribe commands go through SignalRaised, which updates _model, settles the
 * connection's memory charge and replies. RaiseEvent builds an event that SendEvent passes to the
 * subscribers _model finds. A lost connection is cleared from the model, the charges and the send
 * side together.
 */
#include "EventSubscriptionService.h"

#include <cstring>

#include "BudgetLog.h"
#include "EventCommand.h"
#include "LowerCase.h"
#include "ProtocolAssert.h"
#include "SubscribeEvent.h"
#include "TarvinoxLog.h"
#include "UnsubscribeEvent.h"

namespace Tarvinox {

namespace {

const char* const kEventSubscriptionServiceUnit = "TarvinoxProtocol/EventSubscriptionService";
const char* const kPathTooLong = "Path too long.";
const char* const kTooManySubscriptions = "Too many event subscriptions.";

/// The message's path, or null when it has none.
const char* PathOf(const Message& message) {
    return message.GetParameter("path");
}

}  // namespace

// ostrel must not be null and has to outlive this object, because the destructor uses its signal
// again.
EventSubscriptionService::EventSubscriptionService(IOstrelLibrary* ostrel) : BuildSendMessage(ostrel) {
    _messageMap.SetMessageSignalFactory(MessageSignalFactory("event", &_eventSignal, CreateEventCommand, nullptr));
    _messageMap.SetMessageSignalFactory(
        MessageSignalFactory("subscribeevent", &_subscribeEventSignal, CreateSubscribeEvent, nullptr));
    _messageMap.SetMessageSignalFactory(
        MessageSignalFactory("unsubscribeevent", &_unsubscribeEventSignal, CreateUnsubscribeEvent, nullptr));
    ISignalObserver<MessageSignalData>* self = this;
    _messageConnections.push_back(_eventSignal.Connect(self));
    _messageConnections.push_back(_subscribeEventSignal.Connect(self));
    _messageConnections.push_back(_unsubscribeEventSignal.Connect(self));
    // The class observes two kinds of signal, so the cast names the base that receives connection
    // results.
    _connectionResultConnection = ostrel->ConnectionResultSignal().Connect(
        static_cast<ISignalObserver<IOstrelSignals::ConnectionResult>*>(this));
}

// Disconnecting first stops either signal from calling into an object whose members are being
// destroyed.
EventSubscriptionService::~EventSubscriptionService() {
    _ostrel->ConnectionResultSignal().Disconnect(_connectionResultConnection);
    for (boost::signals2::connection& connection : _messageConnections) connection.disconnect();
}

void EventSubscriptionService::GiveMessageMapToMessageReceiver(ICombineMessageSignalMaps* receiver) {
    GiveEntriesTo(receiver);
}

// Only a lost connection matters here. The null path removes all its subscriptions, so a later
// connection with the same handle does not inherit them.
void EventSubscriptionService::SignalRaised(IOstrelSignals::ConnectionResult& result) {
    if (result.isConnected) return;
    _model.RemoveSubscription(result.connection, nullptr);
    _charges.erase(result.connection);
    // A queued event must not reach a later connection that gets the same handle.
    ConnectionClosed(result.connection);
}

// Replies are ignored, since they carry the same command words as the requests. An incoming
// "event" matches neither branch and gets no answer.
void EventSubscriptionService::SignalRaised(MessageSignalData& data) {
    const Message* message = data.Command();
    if (message == nullptr || message->GetIsReply()) return;
    const std::string word = LowerCase(message->CommandName());
    const char* path = PathOf(*message);
    if (word == "subscribeevent") {
        SubscribeEvent reply;
        // The check must come before AddSubscription: once added, the path would count as held and
        // pass the limits.
        const char* refusal = Refusal(data.Source(), path);
        if (refusal != nullptr) {
            BudgetLog::Refused(&g_Log, "event subscription refused", refusal);
            reply.SetParameter("error", refusal);
        } else {
            _model.AddSubscription(data.Source(), path);
            Settle(data.Source());
            reply.SetParameter("path", path);
        }
        BuildAndSendMessage(data.Source(), reply, false);
    } else if (word == "unsubscribeevent") {
        _model.RemoveSubscription(data.Source(), path);
        // Settling after the removal brings the charge down to what is still held. The reply goes
        // out whether or not the path was subscribed, as the result of RemoveSubscription is not
        // used.
        Settle(data.Source());
        UnsubscribeEvent reply;
        if (path != nullptr) reply.SetParameter("path", path);
        BuildAndSendMessage(data.Source(), reply, false);
    }
}

// Returns null when the subscription may go ahead, otherwise the text for the error reply. A null
// path stores no path text and so skips the limits. A path of exactly kMaxPathLength characters is
// still accepted.
const char* EventSubscriptionService::Refusal(ConnectionHandle connection, const char* path) const {
    if (path == nullptr) return nullptr;
    if (std::strlen(path) > EventSubscriptionModel::kMaxPathLength) return kPathTooLong;
    // A connection already at the limit may repeat a path it holds, since that adds nothing; only
    // a new path is refused.
    if (_model.SubscriptionCount(connection) >= EventSubscriptionModel::kMaxSubscriptions &&
        !_model.IsSubscribed(connection, path)) {
        return kTooManySubscriptions;
    }
    // What the connection holds is counted already; a new path must fit beside it.
    if (!_model.IsSubscribed(connection, path) &&
        !DeviceBudget::Device().HasRoom(EventSubscriptionModel::PathBytes(path))) {
        return DeviceBudget::kNoRoom;
    }
    return nullptr;
}

// Recomputes the total from the model instead of adding or subtracting one path, so a repeated
// subscribe does not charge twice. Call it after each change to the connection's subscriptions.
void EventSubscriptionService::Settle(ConnectionHandle connection) {
    // Refusal checked the room just before: what is kept is counted.
    const size_t held = _model.HeldBytes(connection);
    SettleCharge(_charges, connection, held);
}

// Sends an event marked as a reply to one connection, without consulting the subscriptions.
void EventSubscriptionService::ReplyEvent(ConnectionHandle connection, const char* path, const char* value) {
    EventCommand reply;
    if (path != nullptr) reply.SetParameter("path", path);
    if (value != nullptr) reply.SetParameter("value", value);
    BuildAndSendMessage(connection, reply, false);
}

void EventSubscriptionService::AddEvent(const char* path) {
    PELSTROM_ASSERT(path != nullptr, kEventSubscriptionServiceUnit, "path != NULL");
    _model.AddEvent(path);
}

// Raises an event with at most one value; a null value is left out of the message. The overloads
// below attach several arguments through SetParms instead.
void EventSubscriptionService::RaiseEvent(const char* path, const char* value) {
    PELSTROM_ASSERT(path != nullptr, kEventSubscriptionServiceUnit, "path != NULL");
    EventCommand event;
    event.SetParameter("path", path);
    if (value != nullptr) event.SetParameter("value", value);
    SendEvent(event);
}

void EventSubscriptionService::RaiseEvent(const char* path, const std::map<std::string, std::string>& arguments) {
    PELSTROM_ASSERT(path != nullptr, kEventSubscriptionServiceUnit, "path != NULL");
    EventCommand event;
    event.SetParameter("path", path);
    event.SetParms(arguments);
    SendEvent(event);
}

void EventSubscriptionService::RaiseEvent(const char* path, const std::vector<std::string>& arguments) {
    PELSTROM_ASSERT(path != nullptr, kEventSubscriptionServiceUnit, "path != NULL");
    EventCommand event;
    event.SetParameter("path", path);
    event.SetParms(arguments);
    SendEvent(event);
}

// The event must already have its path, because GetSubscribers takes a std::string and PathOf
// returns null without one.
void EventSubscriptionService::SendEvent(const EventCommand& event) {
    // Every subscriber gets the same line: one copy for all of them.
    SharedBytesPtr line;
    for (ConnectionHandle connection : _model.GetSubscribers(PathOf(event))) {
        // The line is built at the first subscriber, so an event nobody hears costs no formatting.
        if (!line) line = MakeSharedBytes(CommandBytes(event));
        SendReadyCommand(connection, line, nullptr);
    }
}

// Asks the other side for its events and leaves _model alone, which tracks only what others
// subscribe to here. A null path sends the command without one.
void EventSubscriptionService::SendSubscribeEvent(ConnectionHandle connection, const char* path) {
    SubscribeEvent command;
    if (path != nullptr) command.SetParameter("path", path);
    BuildAndSendMessage(connection, command, true);
}

void EventSubscriptionService::SendUnsubscribeEvent(ConnectionHandle connection, const char* path) {
    UnsubscribeEvent command;
    if (path != nullptr) command.SetParameter("path", path);
    BuildAndSendMessage(connection, command, true);
}

}  // namespace Tarvinox
