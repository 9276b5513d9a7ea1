#pragma once

#include <boost/signals2/connection.hpp>

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "DeviceBudget.h"
#include "FolderLookup.h"
#include "IBlockDataReceiveService.h"
#include "IBlockDataSendService.h"
#include "IGiveMessageMapToMessageReceiver.h"
#include "IOstrelSignals.h"
#include "IReportInterface.h"
#include "IServiceBaseImpl.h"
#include "ISignalObserver.h"
#include "ISubscriptionService.h"
#include "ISubscriptionServiceSignals.h"
#include "MessageSignalData.h"
#include "PublicationTurns.h"
#include "SharedBytes.h"
#include "Signal.h"
#include "SubscriptionModel.h"
#include "SyncTransfers.h"

namespace Tarvinox {

class MultiSetGetWorker;
class PollSubscription;

/// Serves the subscription words: subscriptions to parameter paths with a "publish" to
/// every subscriber when a value changes, named polls, the device log ("log", "sublog",
/// "unsublog") and "ParameterSync", which moves a storage path's sync data over the block
/// services. Sends the same words to peers for the program. Values come from the storage,
/// which the service never writes for a subscription. A connection holds at most the
/// formats and polls SubscriptionModel allows; beyond them, or when the device's budget has
/// no room for what it would keep, a subscription is refused with an Error reply, a poll
/// with the refusal's "error", each logged. A closed connection
/// loses everything it held here. Runs on the IO thread; no lock.
class SubscriptionService : public ISignalObserver<IOstrelSignals::ConnectionResult>,
                            public ISignalObserver<MessageSignalData>,
                            public ISignalObserver<IBlockDataTransferService::BlockResult>,
                            public IServiceBaseImpl<ISubscriptionService>,
                            public ISubscriptionServiceSignals,
                            public IReportInterface,
                            public IGiveMessageMapToMessageReceiver,
                            public FolderLookup {
public:
    typedef IBlockDataTransferService::BlockResult BlockResult;

    /// Nothing given is owned. `transport`, `storage` and both block services must not be
    /// null. `settings` (may be null) takes the five meter and timing settings, which the
    /// runtime keeps.
    SubscriptionService(IOstrelLibrary* transport, IStorage* storage, IBlockDataSendService* blockSendService,
                        IBlockDataReceiveService* blockReceiveService, ISubscriptionService* settings = nullptr);
    ~SubscriptionService() override;
    SubscriptionService(const SubscriptionService&) = delete;
    SubscriptionService& operator=(const SubscriptionService&) = delete;

    /// A closed or refused connection loses its subscriptions, polls, log subscription,
    /// synchronisation and queued commands.
    void SignalRaised(IOstrelSignals::ConnectionResult& result) override;
    /// Hands the words to the dispatcher and takes the replies of "Batch".
    void GiveMessageMapToMessageReceiver(ICombineMessageSignalMaps* receiver) override;
    /// Answers the commands of the service's words and "list" for publishers; replies are
    /// left to the other observers.
    void SignalRaised(MessageSignalData& data) override;
    /// Results of the block services, for "ParameterSync".
    void SignalRaised(BlockResult& result) override;

    // ISubscriptionServiceSignals
    Signal<MessageSignalData>& SubscribeSignal() override { return _subscribeSignal; }
    Signal<MessageSignalData>& UnsubscribeSignal() override { return _unsubscribeSignal; }
    Signal<MessageSignalData>& SubscribePollSignal() override { return _subscribePollSignal; }
    Signal<MessageSignalData>& UnsubscribePollSignal() override { return _unsubscribePollSignal; }
    Signal<MessageSignalData>& PollSubscriptionSignal() override { return _pollSubscriptionSignal; }
    Signal<MessageSignalData>& ListPublishersSignal() override { return _listPublishersSignal; }
    Signal<MessageSignalData>& PublishSignal() override { return _publishSignal; }
    Signal<MessageSignalData>& AckSignal() override { return _ackSignal; }
    Signal<MessageSignalData>& ParameterSyncSignal() override { return _parameterSyncSignal; }
    Signal<MessageSignalData>& BlockTransferSignal() override { return _blockSendService->BlockTransferSignal(); }
    Signal<MessageSignalData>& GetMetersSignal() override { return _getMetersSignal; }
    Signal<MessageSignalData>& JSONSyncSignal() override { return _jsonSyncSignal; }
    Signal<MessageSignalData>& LogRowSignal() override { return _logRowSignal; }
    Signal<MessageSignalData>& SubLogSignal() override { return _subLogSignal; }
    Signal<MessageSignalData>& UnsubLogSignal() override { return _unsubLogSignal; }
    Signal<BlockResult>& BlockSendResultSignal() { return _blockSendService->BlockResultSignal(); }
    Signal<BlockResult>& BlockReceiveResultSignal() { return _blockReceiveService->BlockResultSignal(); }

    // ISubscriptionService
    void SendSubscribe(ConnectionHandle connection, const char* path, const char* format) override;
    void SendUnsubscribe(ConnectionHandle connection, const char* path) override;
    void SendMultiSubscribe(ConnectionHandle connection, ObjectParamContainer& container) override;
    void SendMultiUnsubscribe(ConnectionHandle connection, ObjectParamContainer& container) override;
    void SendSubscribePoll(ConnectionHandle connection, const char* name, const std::vector<std::string>& targets,
                           const char* format) override;
    void SendUnsubscribePoll(ConnectionHandle connection, const char* name) override;
    void SendPollSubscription(ConnectionHandle connection, const char* name) override;
    void SendListPublishers(ConnectionHandle connection) override;
    /// One "poll" for each poll this side made at the peer, in name order.
    void SendGetMeters(ConnectionHandle connection) override;
    // The five settings are the runtime's: passed on to `settings`.
    void SetIsSlowMeters(bool slow) override;
    void SetFaderUpdateInterval(int milliseconds) override;
    void SetMeterUpdateInterval(int milliseconds) override;
    void SetDiscoUpdateInterval(int seconds) override;
    void SetKeepAliveTimeout(int seconds) override;
    void SendJSONSync(ConnectionHandle connection, const char* text) override;
    void SendLogRow(ConnectionHandle connection, uint64_t seqno, uint64_t eventid, long time,
                    const std::vector<std::string>& params) override;
    /// To each log subscriber whose priority does not exceed the row's, in connection order.
    void SendLogRow(uint64_t seqno, uint64_t eventid, long time, uint64_t priority,
                    const std::vector<std::string>& params) override;
    void SendSubLog(ConnectionHandle connection, int64_t mark, uint64_t priority) override;
    void SendUnsubLog(ConnectionHandle connection) override;
    /// The signals part for "ISubscriptionServiceSignals" (exact case), null otherwise.
    void* Implements(const char* name) const override;
    /// One "publish" per subscriber of the path or of an ancestor, in any spelling: the
    /// changed value when the subscriber asked for its format, and the path read in each
    /// other format it asked for, under the path as that subscriber spelt it. Nothing for
    /// a path without subscribers. Subscribers that hear the change alike share one copy
    /// of their line. Published in turns (PublicationTurns): a change past a round's sends
    /// waits for a handler of its own, the newest of its path taking its place.
    void ValueChanged(const char* path, const char* format, const char* value, bool replaceable) override;

    /// The bookkeeping, for the runtime and tests.
    const SubscriptionModel& Model() const { return _model; }
    /// The synchronisations, for tests.
    const SyncTransfers& Transfers() const { return _transfers; }

private:
    /// What one subscriber hears of a change, and the line that says it, shared by every
    /// subscriber that hears the same.
    struct Publication {
        /// One value of the line.
        struct Value {
            std::string format;  ///< of a value read for the subscriber
            bool changed;        ///< the changed value itself, in the change's own format
            std::string read;    ///< the value read, unless `changed`
        };
        std::string published;  ///< the path as the subscriber spelt it
        std::vector<Value> values;
        SharedBytesPtr bytes;
        /// The structure a newer publication queued after it compares with.
        std::shared_ptr<const Message> structure;

        /// Whether `other`, of the same path and formats, holds the same values.
        bool SameValues(const Publication& other) const;
    };
    /// Builds the line of `publication`, of the change to `value` in `format`.
    void Share(Publication& publication, const char* value, const char* format, bool replaceable) const;

    /// "subscribe" (`add`) and "unsubscribe" (into `reply`), answered.
    void AddRemoveOrError(MessageSignalData& data, MultiSetGetWorker& reply, bool add);
    /// The subscription with its reply `line`; false with `error` set when it is refused:
    /// past a bound, or when its reply or a publication of it would not fit what one reply
    /// to the connection may hold. Then nothing is added.
    bool AddSubscriptionPrepareReply(MessageSignalData& data, std::string& line, std::string& error);
    /// Whether one publication of each parameter of the container (its value in every
    /// format the connection now holds on it or above it, each beside its path) fits `room`.
    bool PublicationsFit(ConnectionHandle source, const ObjectParamContainer& container, std::size_t room) const;
    /// A refusal after Reserve: the share back to what is kept, `error` set to `refusal`
    /// and logged; false.
    bool Unreserved(ConnectionHandle source, const char* refusal, std::string& error);
    /// False with `error` set when the entries would give one of the connection's
    /// subscriptions more than SubscriptionModel::kMaxFormats formats, or name a format
    /// longer than kMaxNameLength.
    bool WithinFormatBounds(ConnectionHandle source, const MultiSetGetWorker& entries, std::string& error) const;
    /// Logs the refusal of a subscription or poll past a bound; false.
    bool Refused(const std::string& error);
    /// Grows the connection's share of the device's budget by the most a request can add;
    /// false, logged, with `error` set, when the budget has no room.
    bool Reserve(ConnectionHandle source, size_t bytes, std::string& error);
    /// Makes the connection's share what the model keeps for it now.
    void Settle(ConnectionHandle source);
    void RemoveSubscriptionPrepareReply(MessageSignalData& data, MultiSetGetWorker& reply);
    /// "subscribepoll" (`add`) and "unsubscribepoll", answered.
    void AddRemovePollOrError(MessageSignalData& data, bool add);
    /// False with `error` set when the name is missing, a target is unknown, the poll is
    /// past a bound or its answer would not fit what one reply to the connection may hold
    /// now; then nothing is added.
    bool AddSubscriptionPollPrepareReply(MessageSignalData& data, std::string& error);
    void RemoveSubscriptionPollPrepareReply(MessageSignalData& data);
    /// "poll" into `reply`; false, with the reply's "error" set, when the poll is unknown
    /// or its answer would not fit what one reply to the connection may hold.
    bool ProcessPollSubscription(MessageSignalData& data, PollSubscription& reply);
    /// Reads the targets' values in `format` (a target that does not read, as the empty
    /// text) into `values` (may be null) for the answer of a poll named as `named`; false
    /// once that answer would take more than `room` bytes. The values' lengths are weighed
    /// first: an answer that cannot fit has none of its values read.
    bool ReadPollTargets(ConnectionHandle source, const Message& named, const std::vector<std::string>& targets,
                         const std::string& format, std::size_t room, std::vector<std::string>* values);
    void ReplyListPublishers(MessageSignalData& data);
    void ProcessLogRow(MessageSignalData& data);
    void ProcessSubLog(MessageSignalData& data);
    /// "ParameterSync": false with `error` set when it is refused.
    bool ProcessParameterSync(MessageSignalData& data, std::string& error);
    bool BeginParameterSync(MessageSignalData& data, bool receive, std::string& error);
    bool EndParameterSync(MessageSignalData& data, bool receive, std::string& error);
    /// Answers the request with an Error reply; `error` is sent within double quotes.
    void SendError(MessageSignalData& data, const std::string& error);
    void SendReply(ConnectionHandle connection, const Message& message);
    /// A command with this service as sender.
    void SendCommand(ConnectionHandle connection, const Message& message);
    /// Publishes a change to its subscribers now (see ValueChanged); how many sends it made.
    std::size_t Publish(const char* path, const char* format, const char* value, bool replaceable);

    SubscriptionModel _model;
    PublicationTurns _publications;
    /// Each connection's share of the device's budget for what the model keeps for it.
    std::map<ConnectionHandle, DeviceBudget::Charge> _charges;
    boost::signals2::connection _connectionResultConnection;
    SyncTransfers _transfers;
    Signal<MessageSignalData> _subscribeSignal;
    Signal<MessageSignalData> _unsubscribeSignal;
    Signal<MessageSignalData> _subscribePollSignal;
    Signal<MessageSignalData> _unsubscribePollSignal;
    Signal<MessageSignalData> _pollSubscriptionSignal;
    Signal<MessageSignalData> _listPublishersSignal;
    Signal<MessageSignalData> _publishSignal;
    Signal<MessageSignalData> _parameterSyncSignal;
    Signal<MessageSignalData> _ackSignal;
    Signal<MessageSignalData> _getMetersSignal;
    Signal<MessageSignalData> _jsonSyncSignal;
    Signal<MessageSignalData> _logRowSignal;
    Signal<MessageSignalData> _subLogSignal;
    Signal<MessageSignalData> _unsubLogSignal;
    IBlockDataSendService* _blockSendService;        ///< not owned
    IBlockDataReceiveService* _blockReceiveService;  ///< not owned
    ISubscriptionService* _settings;                 ///< not owned; may be null
    boost::signals2::connection _sendResultConnection;
    boost::signals2::connection _receiveResultConnection;
    std::vector<boost::signals2::connection> _ownConnections;  ///< in the order of the signals above
};

}  // namespace Tarvinox
