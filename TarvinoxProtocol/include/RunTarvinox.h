#pragma once

#include <boost/signals2/connection.hpp>

#include <atomic>
#include <cstdint>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "FolderLookup.h"
#include "ICombineMessageSignalMaps.h"
#include "IConnectionContextProvider.h"
#include "IDeviceStateEvents.h"
#include "IGUIDConnection.h"
#include "IMessageMapLocator.h"
#include "IOstrelSignals.h"
#include "IReportInterface.h"
#include "IServiceBaseImpl.h"
#include "ISignalObserver.h"
#include "IStorageEvents.h"
#include "ISubscriptionService.h"
#include "NetworkInfo.h"
#include "Signal.h"
#include "Timer.h"
#include "TimerEventSink.h"
#include "UserContext.h"

namespace Tarvinox {

class BlockDataReceiveService;
class BlockDataSendService;
class CommandInterfaceService;
class DeviceStateService;
class DiscoResponder;
class DiscoveryService;
class ListCommandRouter;
class ListDiscovered;
class ValueLog;
class EventSubscriptionService;
class FileTransferService;
class FolderModificationService;
class FolderNavigatorService;
class IBlockDataReceiveService;
class IBlockDataSendService;
class ICommandInterface;
class ICommandInterfaceService;
class IDeviceState;
class IDiscoInfo;
class IDiscoveryEvents;
class IExecCommand;
class IFileSystem;
class IInterfaceKeyProvider;
class OstrelLibraryOwner;
class SubscriptionService;

/// The object InitDriver makes: it creates every service and the packet dispatcher,
/// hands the services' command words to the dispatcher, observes every service signal,
/// the storage and the device state, writes the value-change log, runs the 50 ms tick,
/// and takes all of it down again in a fixed order. Everything runs on the IO thread.
class RunTarvinox : public ISignalObserver<IOstrelSignals::ConnectionResult>,
                    public ISignalObserver<MessageSignalData>,
                    public IStorageEvents,
                    public IDeviceStateEvents,
                    public IConnectionContextProvider,
                    public IServiceBaseImpl<ISubscriptionService>,
                    public IMessageMapLocator,
                    public IReportInterface,
                    public IGUIDConnection,
                    public TimerEventSink,
                    public FolderLookup {
public:
    /// The period of the tick timer.
    static constexpr int kTickMS = 50;
    /// The event raised with the new state on every device state change.
    static constexpr const char* kDeviceStateEvent = "/config/devicestate";

    /// Creates the services and the dispatcher and starts them (StartTarvinox). Nothing
    /// given is owned; `transport` and `storage` must not be null.
    RunTarvinox(IOstrelLibrary* transport, IStorage* storage, IDeviceState* deviceState, IFileSystem* fileSystem,
                IDiscoInfo* discoInfo);
    ~RunTarvinox() override;
    RunTarvinox(const RunTarvinox&) = delete;
    RunTarvinox& operator=(const RunTarvinox&) = delete;

    /// Connection events: the program's callback first.
    void SignalRaised(IOstrelSignals::ConnectionResult& result) override;
    /// Every message of every observed service signal.
    void SignalRaised(MessageSignalData& data) override;

    // ISubscriptionService: passed on to the subscription service, when there is one.
    void SendSubscribe(ConnectionHandle connection, const char* path, const char* format) override;
    void SendUnsubscribe(ConnectionHandle connection, const char* path) override;
    void SendMultiSubscribe(ConnectionHandle connection, ObjectParamContainer& container) override;
    void SendMultiUnsubscribe(ConnectionHandle connection, ObjectParamContainer& container) override;
    void SendSubscribePoll(ConnectionHandle connection, const char* name, const std::vector<std::string>& targets,
                           const char* format) override;
    void SendUnsubscribePoll(ConnectionHandle connection, const char* name) override;
    void SendPollSubscription(ConnectionHandle connection, const char* name) override;
    void SendListPublishers(ConnectionHandle connection) override;
    void SendGetMeters(ConnectionHandle connection) override;
    // ... except the five setters, which are the runtime's own.
    void SetIsSlowMeters(bool slow) override;
    /// Sets the shared fader interval; below 1 stops the fader timer, else starts it.
    void SetFaderUpdateInterval(int milliseconds) override;
    void SetMeterUpdateInterval(int milliseconds) override;
    void SetDiscoUpdateInterval(int seconds) override;
    void SetKeepAliveTimeout(int seconds) override;
    void SendJSONSync(ConnectionHandle connection, const char* text) override;
    void SendLogRow(ConnectionHandle connection, uint64_t seqno, uint64_t eventid, long time,
                    const std::vector<std::string>& params) override;
    void SendLogRow(uint64_t seqno, uint64_t eventid, long time, uint64_t priority,
                    const std::vector<std::string>& params) override;
    void SendSubLog(ConnectionHandle connection, int64_t mark, uint64_t priority) override;
    void SendUnsubLog(ConnectionHandle connection) override;
    void ValueChanged(const char* path, const char* format, const char* value, bool replaceable) override;

    /// The dispatcher's combined map; null without a dispatcher.
    ICombineMessageSignalMaps* GetMessageMap() override;
    /// Null for every name.
    void* Implements(const char* name) const override;
    /// The tick timer's expiry: Tick with the current time.
    bool OnTimeout(const Timer& timer) override;
    void OnDeviceStateChanged(const char* state) override;
    /// A stored value changed: one line in the value-change log, then the subscription
    /// service.
    void OnValueChanged(const char* path, const char* format, const char* value, bool flag) override;

    /// The periodic work at `now`; the tick timer calls it every kTickMS.
    void Tick(time_t now);
    /// Creates the dispatcher, hands it the services' words, connects the observers,
    /// starts the dispatcher and the tick timer. True.
    bool StartTarvinox();
    /// Takes everything down, once: services, dispatcher, timers, connections. The
    /// transport is closed (Stop) but not destroyed. Runs on the IO thread, or on the
    /// destroying thread when no thread runs the loop.
    void StopTarvinox();
    /// Appends the change's line to the value-change log, when a path is set; the value of
    /// a write-only parameter is written "***". A line the file does not take is counted,
    /// and the daily log says how many were left out once the next one is written.
    void LogEvent(const char* path, const char* format, const char* value);
    /// One line of the value-change log for a change stamped `stamp`: four quoted
    /// fields, quotes doubled, CR and LF written as \r and \n, a null format "Default".
    static std::string LogLine(const char* stamp, const char* path, const char* format, const char* value);

    void SetConnectionCallback(std::function<void(IOstrelSignals::ConnectionResult&)> callback);
    /// Names the value-change log file; empty writes none.
    void SetFolderPath(const std::string& path);
    bool IsDiscoveryOn() const { return _discoveryOn; }
    bool IsSlowMeters() const { return _slowMeters; }
    /// The tick timer; null until StartTarvinox and after StopTarvinox.
    const Timer* TickTimer() const { return _tickTimer.get(); }
    IFileSystem* GetFileSystem() const { return _fileSystem; }
    IDeviceState* GetDeviceState() const { return _deviceState; }
    IDiscoInfo* GetDiscoInfo() const { return _discoInfo; }

    // Connection contexts and peer connections.
    /// The peer's port when a text gives none.
    static constexpr uint16_t kDefaultPeerPort = 4197;
    /// The port a peer's port text names; kDefaultPeerPort when it names none.
    static uint16_t PeerPort(const char* text);
    const ConnectionContext& GetConnectionContext(ConnectionHandle connection) const override;
    std::vector<ConnectionContext> GetOstrelRemoteInfo() const override;
    bool SetIsAckRequired(ConnectionHandle connection, bool required) override;
    bool GetIsAckRequired(ConnectionHandle connection) override;
    const ConnectionContext& GetConnectionByUuid(const boost::uuids::uuid& uuid) override;
    const ConnectionContext& GetConnectionByHandle(ConnectionHandle connection) override;
    ConnectionHandle MakeConnection(const boost::uuids::uuid& uuid, const Message* message) override;
    ConnectionHandle MakeNewConnection(const boost::uuids::uuid& uuid, const Message* message) override;
    ConnectionHandle MakeConnection(const boost::uuids::uuid& uuid, bool dhcp, const char* ip, const char* port,
                                    const char* subnetMask, const char* gateway) override;
    ConnectionHandle MakeConnection(const boost::uuids::uuid& uuid, bool dhcp, const char* ip, const char* port,
                                    const char* subnetMask, const char* gateway, int pendingAction) override;
    ConnectionHandle MakeNewConnection(const boost::uuids::uuid& uuid, bool dhcp, const char* ip, const char* port,
                                       const char* subnetMask, const char* gateway) override;
    /// A connection came up: a new record, or the completion of one this side opened.
    void AddUpdateConnectionContext(IOstrelSignals::ConnectionResult& result);
    /// A connection closed or failed: its record, its place in every user context and its
    /// queued commands go.
    void RemoveConnectionContext(IOstrelSignals::ConnectionResult& result);
    /// Takes the peer's uuid and, when the reply names all five, its endpoint from a disco
    /// reply received on the context's connection.
    void ProcessDisco(ConnectionContext& context, const Message* message);
    /// The records, the users and the handles' users as text, for diagnosis.
    std::string SpillContextInfo() const;

    // Device state and events.
    /// The event subscription service; null after StopTarvinox.
    EventSubscriptionService* GetEventSubscriptionService() const { return _eventSubscriptionService; }
    /// The device state service; null without a device state, and after StopTarvinox.
    DeviceStateService* GetDeviceStateService() const { return _deviceStateService; }

    // The command interface, which the program creates after InitDriver.
    /// Creates the command interface service over the program's key provider, hands its
    /// words to the dispatcher, registers the interfaces in order and the executor, and
    /// observes its signals. Once: a second call is refused and logged.
    void CreateCommandInterface(std::vector<ICommandInterface*> interfaces, IInterfaceKeyProvider* keyProvider,
                                IExecCommand* execCommand);
    /// Null until CreateCommandInterface and after StopTarvinox.
    ICommandInterfaceService* GetCommandInterfaceService() const;

    // Block transfer.
    /// The block services, which the file transfer and subscription services drive; null
    /// after StopTarvinox.
    IBlockDataSendService* GetBlockSendService() const;
    IBlockDataReceiveService* GetBlockReceiveService() const;

    // File transfer.
    /// The file transfer service; null without a file system, and after StopTarvinox.
    FileTransferService* GetFileTransferService() const { return _fileTransferService; }
    // Parameter access and folder navigation.
    /// The parameter access service; null after StopTarvinox.
    FolderModificationService* GetFolderModificationService() const { return _folderModificationService; }
    /// The folder navigator; null after StopTarvinox.
    FolderNavigatorService* GetFolderNavigatorService() const { return _folderNavigatorService; }
    // Discovery.
    /// Gives discovery the program's hooks (a null keeps the current ones) and discovery
    /// information, and starts its disco timer.
    void InitDiscoveryService(IDiscoveryEvents* events);
    /// Switches discovery on or off; on starts the disco and send-disco timers. Off only
    /// clears the flag: discovery stops its timers at their next expiry.
    void DoDiscovery(bool on);
    /// The device's own endpoint record, which the program fills: the disco responder's.
    NetworkInfo& GetLocalNetworkInfo();
    /// Null after StopTarvinox.
    DiscoveryService* GetDiscoveryService() const { return _discoveryService; }
    DiscoResponder* GetDiscoResponder() const { return _discoResponder; }
    /// Null after StopTarvinox.
    ListDiscovered* GetListDiscovered() const { return _listDiscovered; }
    /// Forgets the forwarding entry under the source paths of a relayed message.
    void EraseForwardInfo(MessageSignalData& data);
    // Subscriptions.
    /// The subscription service; null without the block services, and after StopTarvinox.
    SubscriptionService* GetSubscriptionService() const { return _subscriptionService; }

    // The periodic tick.
    /// The stay-alive interval while none is set.
    static constexpr int kDefaultStayAliveSec = 10;
    /// The keep-alive timeout while none is set.
    static constexpr int kDefaultKeepAliveTimeoutSec = 25;
    /// The meter interval while none is set.
    static constexpr int kDefaultMeterIntervalMS = 150;
    /// How many tick periods StopTimers waits for the tick's acknowledgement.
    static constexpr int kStopWaits = 5;
    /// Pauses or resumes the stay-alive discos, the idle disconnect and the meter
    /// requests. Resuming makes every connection's last activity now, so that none is
    /// dropped for the time of the pause.
    void PauseMetersAndKeepalives(bool pause);
    /// The same at `now`.
    void PauseMetersAndKeepalives(bool pause, time_t now);
    bool IsPaused() const { return _paused; }
    /// True once a tick has run since the start.
    bool HasTicked() const { return _tickSeen; }
    /// Once a stay-alive interval has passed since the last pass: a stay-alive disco on
    /// every connection this side opened that has been silent for an interval, and a
    /// disconnect of one silent for longer than the keep-alive timeout.
    void SendStayAliveDiscos(time_t now);
    /// Counts the tick; at every meter interval asks every connection for its meters.
    void RequestMeters();
    /// Switches discovery off and ends the tick: the IO thread's next tick acknowledges
    /// the stop, waited for at most kStopWaits tick periods, then the timer is released.
    /// True when the tick acknowledged, or none could have been running.
    bool StopTimers();

private:
    /// Hands the device state and the storage the runtime as observer, and connects the
    /// connection-event and activity observers. True when every connection was made.
    bool AttachCallbacks();
    /// Undoes AttachCallbacks' connections. True.
    bool DetachCallbacks();
    /// Connects the activity observer to one more signal.
    void Observe(Signal<MessageSignalData>& signal);

    std::function<void(IOstrelSignals::ConnectionResult&)> _connectionCallback;
    boost::signals2::connection _connectionResultConnection;
    std::vector<boost::signals2::connection> _signalConnections;  ///< of the activity observer
    std::unique_ptr<ValueLog> _valueLog;  ///< the value-change log
    bool _discoveryOn = false;
    bool _stopped = false;
    bool _slowMeters = true;
    std::shared_ptr<Timer> _tickTimer;
    IFileSystem* _fileSystem;
    IDeviceState* _deviceState;
    IDiscoInfo* _discoInfo;
    NetworkInfo _localNetworkInfo;  ///< handed out once the disco responder is gone
    OstrelLibraryOwner* _dispatcher = nullptr;              ///< owned; deleted by its Stop
    SubscriptionService* _subscriptionService = nullptr;  ///< owned; none without the block services

    // Connection contexts and peer connections.
    /// Records the context of a connection this side opened; null when the handle is
    /// already known.
    ConnectionHandle RegisterClientContext(const boost::uuids::uuid& uuid, ConnectionHandle connection,
                                           const NetworkInfo& peer, int pendingAction);
    /// Adds the context to the uuid's user context, made when there is none, and records
    /// that user for the context's handle.
    void JoinUserContext(ConnectionContext& context);
    /// The context's handle leaves the one user context it is listed in, which is
    /// dropped when left empty.
    void LeaveUserContext(ConnectionHandle connection);
    std::map<ConnectionHandle, ConnectionContext> _users;         ///< by connection handle
    std::map<ConnectionHandle, UserContext*> _userContextsByHandle;  ///< into _userContextsByUuid
    std::map<std::string, UserContext> _userContextsByUuid;       ///< by the uuid's text

    EventSubscriptionService* _eventSubscriptionService = nullptr;  ///< owned
    DeviceStateService* _deviceStateService = nullptr;              ///< owned; none without a device state
    CommandInterfaceService* _commandInterfaceService = nullptr;  ///< owned; null until CreateCommandInterface
    BlockDataSendService* _blockSendService = nullptr;        ///< owned
    BlockDataReceiveService* _blockReceiveService = nullptr;  ///< owned
    FileTransferService* _fileTransferService = nullptr;      ///< owned; none without a file system
    FolderModificationService* _folderModificationService = nullptr;  ///< owned
    FolderNavigatorService* _folderNavigatorService = nullptr;        ///< owned
    DiscoveryService* _discoveryService = nullptr;            ///< owned
    DiscoResponder* _discoResponder = nullptr;                ///< owned
    ListDiscovered* _listDiscovered = nullptr;                ///< owned

    // List commands.
public:
    /// The router of "list"; null after StopTarvinox.
    ListCommandRouter* GetListCommandRouter() const { return _listCommandRouter; }

private:
    ListCommandRouter* _listCommandRouter = nullptr;  ///< owned

    // The periodic tick.
    /// Disconnects a connection silent beyond the keep-alive timeout and forgets it.
    void DropIdleConnection(ConnectionHandle connection);
    bool _paused = false;
    uint64_t _meterTicks = 0;
    time_t _lastStayAlive = time(nullptr);  ///< of the last stay-alive pass
    std::atomic<bool> _tickSeen{false};     ///< a tick has run since the start
    std::atomic<bool> _stopping{false};     ///< set by StopTimers for the next tick
    std::atomic<bool> _tickStopped{false};  ///< the tick's acknowledgement of _stopping
};

}  // namespace Tarvinox
