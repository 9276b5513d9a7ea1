#pragma once

#include <boost/signals2/connection.hpp>

#include <map>
#include <string>
#include <vector>

#include "BuildSendMessage.h"
#include "DeviceBudget.h"
#include "EventSubscriptionModel.h"
#include "IEventSubscriptionService.h"
#include "IEventSubscriptionServiceSignals.h"
#include "IGiveMessageMapToMessageReceiver.h"
#include "IOstrelSignals.h"
#include "IServiceBaseImpl.h"
#include "ISignalObserver.h"

namespace Tarvinox {

class EventCommand;

/// Keeps the peers' event subscriptions per connection, answers "subscribeevent" and
/// "unsubscribeevent", and sends the events the program raises. A connection holds at
/// most EventSubscriptionModel::kMaxSubscriptions paths of at most kMaxPathLength bytes;
/// a subscription beyond is answered with an "error" and logged. A closed connection's
/// subscriptions and queued commands go with it. Runs on the IO thread; no lock.
class EventSubscriptionService : public ISignalObserver<IOstrelSignals::ConnectionResult>,
                                 public ISignalObserver<MessageSignalData>,
                                 public IGiveMessageMapToMessageReceiver,
                                 public IEventSubscriptionServiceSignals,
                                 public IServiceBaseImpl<IEventSubscriptionService>,
                                 public BuildSendMessage {
public:
    /// `ostrel` (not owned) must not be null.
    explicit EventSubscriptionService(IOstrelLibrary* ostrel);
    ~EventSubscriptionService() override;
    EventSubscriptionService(const EventSubscriptionService&) = delete;
    EventSubscriptionService& operator=(const EventSubscriptionService&) = delete;

    /// A closed connection loses every subscription; connections coming up are ignored.
    void SignalRaised(IOstrelSignals::ConnectionResult& result) override;
    void GiveMessageMapToMessageReceiver(ICombineMessageSignalMaps* receiver) override;
    /// Answers "subscribeevent" and "unsubscribeevent" commands; replies and "event" are
    /// left to other observers.
    void SignalRaised(MessageSignalData& data) override;

    Signal<MessageSignalData>& EventSignal() override { return _eventSignal; }
    void ReplyEvent(ConnectionHandle connection, const char* path, const char* value) override;
    Signal<MessageSignalData>& SubscribeEventSignal() override { return _subscribeEventSignal; }
    Signal<MessageSignalData>& UnsubscribeEventSignal() override { return _unsubscribeEventSignal; }
    void AddEvent(const char* path) override;
    void RaiseEvent(const char* path, const char* value) override;
    void RaiseEvent(const char* path, const std::map<std::string, std::string>& arguments) override;
    void RaiseEvent(const char* path, const std::vector<std::string>& arguments) override;
    void SendSubscribeEvent(ConnectionHandle connection, const char* path) override;
    void SendUnsubscribeEvent(ConnectionHandle connection, const char* path) override;

    /// The subscriptions, for the runtime and tests.
    const EventSubscriptionModel& Model() const { return _model; }

private:
    /// Why the connection may not subscribe to `path` (null: every event), or null.
    const char* Refusal(ConnectionHandle connection, const char* path) const;
    /// Sends the event as a command to each subscriber of its path, one copy of its line for all.
    void SendEvent(const EventCommand& event);

    /// Makes the connection's share of the device's budget what the model keeps for it.
    void Settle(ConnectionHandle connection);

    EventSubscriptionModel _model;
    /// Each connection's share of the device's budget for its subscriptions.
    std::map<ConnectionHandle, DeviceBudget::Charge> _charges;
    Signal<MessageSignalData> _eventSignal;
    Signal<MessageSignalData> _subscribeEventSignal;
    Signal<MessageSignalData> _unsubscribeEventSignal;
    std::vector<boost::signals2::connection> _messageConnections;  ///< of the own observer
    boost::signals2::connection _connectionResultConnection;
};

}  // namespace Tarvinox
