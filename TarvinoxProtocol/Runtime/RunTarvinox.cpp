#include "RunTarvinox.h"

#include <fstream>
#include <utility>

#include "BlockDataReceiveService.h"
#include "BlockDataSendService.h"
#include "IDeviceState.h"
#include "OstrelLibraryOwner.h"
#include "TarvinoxTime.h"

namespace Tarvinox {

namespace {

/// A field of a value-change log line: quotes doubled, CR and LF as \r and \n.
std::string Field(const char* text) {
    std::string field = "\"";
    for (const char* c = text; c != nullptr && *c != '\0'; ++c) {
        switch (*c) {
            case '"':
                field += "\"\"";
                break;
            case '\r':
                field += "\\r";
                break;
            case '\n':
                field += "\\n";
                break;
            default:
                field += *c;
        }
    }
    return field + "\"";
}

}  // namespace

RunTarvinox::RunTarvinox(IOstrelLibrary* transport, IStorage* storage, IDeviceState* deviceState,
                         IFileSystem* fileSystem, IDiscoInfo* discoInfo)
    : FolderLookup(transport, nullptr, storage),
      _fileSystem(fileSystem),
      _deviceState(deviceState),
      _discoInfo(discoInfo) {
    // The services, in creation order: discovery, disco responder, list-discovered
    // responder, event subscription, block send, block receive, file transfer, folder
    // modification, device state, folder navigator, subscription, list command router.
    // The block services need a file system; the driver always hands one.
    if (fileSystem != nullptr) {
        _blockSendService = new BlockDataSendService(transport, fileSystem);
        _blockReceiveService = new BlockDataReceiveService(transport, fileSystem);
    }
    StartTarvinox();
}

RunTarvinox::~RunTarvinox() {
    StopTarvinox();
    // The storage and the device state outlive the runtime: they must not call it later.
    if (_storage != nullptr) _storage->SetStorageEventHandler(nullptr);
    if (_deviceState != nullptr) _deviceState->SetDeviceStateEventHandler(nullptr);
}

bool RunTarvinox::StartTarvinox() {
    _dispatcher = new OstrelLibraryOwner(this);
    // Registration order: folder navigator, folder modification, list command router,
    // device state, event subscription, subscription, file transfer, block send,
    // discovery. The block receive service and the two responders are not registered.
    if (_blockSendService != nullptr) _blockSendService->GiveMessageMapToMessageReceiver(_dispatcher);
    AttachCallbacks();
    _dispatcher->Start(_ostrel, "*");
    _stopped = false;
    _tickTimer = std::make_shared<Timer>(_ostrel->GetIOService());
    _tickTimer->Subscribe(this);
    _tickTimer->Start(kTickMS);
    return true;
}

bool RunTarvinox::AttachCallbacks() {
    if (_deviceState != nullptr) _deviceState->SetDeviceStateEventHandler(this);
    if (_storage != nullptr) _storage->SetStorageEventHandler(this);
    if (_blockReceiveService != nullptr) {
        _blockReceiveService->SetBlockTransferSignal(_blockSendService->BlockTransferSignal());
    }
    _connectionResultConnection =
        _ostrel->ConnectionResultSignal().Connect(static_cast<ISignalObserver<IOstrelSignals::ConnectionResult>*>(this));
    // The activity observer, in this order: list command router, folder navigator, event
    // subscription, discovery, dispatcher, subscription, folder modification, device
    // state, file transfer.
    Observe(_dispatcher->UnrecognizedSignal());
    Observe(_dispatcher->BatchSignal());
    Observe(_dispatcher->ErrorReplySignal());
    return _connectionResultConnection.connected();
}

void RunTarvinox::Observe(Signal<MessageSignalData>& signal) {
    _signalConnections.push_back(signal.Connect(static_cast<ISignalObserver<MessageSignalData>*>(this)));
}

bool RunTarvinox::DetachCallbacks() {
    if (_blockReceiveService != nullptr) {
        _blockReceiveService->RemoveBlockTransferSignal(_blockSendService->BlockTransferSignal());
    }
    _connectionResultConnection.disconnect();
    for (boost::signals2::connection& connection : _signalConnections) connection.disconnect();
    _signalConnections.clear();
    return true;
}

void RunTarvinox::StopTarvinox() {
    if (_stopped) return;
    // Every connection still open is closed; each gets its goodbye first once discovery
    // can say it.
    _ostrel->Stop(nullptr);
    if (_tickTimer) _tickTimer->Cancel();
    _tickTimer.reset();
    DetachCallbacks();
    // Deletion order: disco responder, discovery; the dispatcher; command interface,
    // list-discovered responder, event subscription, file transfer, subscription, block
    // send, block receive, folder modification, device state, folder navigator, list
    // command router.
    if (_dispatcher != nullptr) _dispatcher->Stop();
    _dispatcher = nullptr;
    delete _blockSendService;
    _blockSendService = nullptr;
    delete _blockReceiveService;
    _blockReceiveService = nullptr;
    _stopped = true;
}

void RunTarvinox::SignalRaised(IOstrelSignals::ConnectionResult& result) {
    if (_connectionCallback) _connectionCallback(result);
}

void RunTarvinox::SignalRaised(MessageSignalData& data) {
    const Message* message = data.Command();
    if (message == nullptr) return;
    TarvinoxLog::WriteAtLevelWithArg(_log, TarvinoxLog::kDebug, "TQD200I Command found",
                                     std::string(message->CommandName()));
}

void RunTarvinox::SetConnectionCallback(std::function<void(IOstrelSignals::ConnectionResult&)> callback) {
    _connectionCallback = std::move(callback);
}

ICombineMessageSignalMaps* RunTarvinox::GetMessageMap() {
    return _dispatcher;
}

void* RunTarvinox::Implements(const char*) const {
    return nullptr;
}

bool RunTarvinox::OnTimeout(const Timer&) {
    Tick(time(nullptr));
    return true;
}

void RunTarvinox::Tick(time_t) {}

void RunTarvinox::OnDeviceStateChanged(const char* state) {
    TarvinoxLog::WriteAtLevelWithArg(_log, TarvinoxLog::kDetail, "Device state changed",
                                     std::string(state != nullptr ? state : ""));
}

void RunTarvinox::OnValueChanged(const char* path, const char* format, const char* value, bool flag) {
    LogEvent(path, format, value);
    ValueChanged(path, format, value, flag);
}

std::string RunTarvinox::LogLine(const char* stamp, const char* path, const char* format, const char* value) {
    return Field(stamp) + "," + Field(path) + "," + Field(format != nullptr ? format : "Default") + "," +
           Field(value) + "\n";
}

void RunTarvinox::LogEvent(const char* path, const char* format, const char* value) {
    if (_valueLogPath.empty()) return;
    std::ofstream file(_valueLogPath, std::ios::app | std::ios::binary);
    if (!file) return;
    char stamp[TarvinoxTime::kStampSize];
    TarvinoxTime().Now(stamp, 1);
    file << LogLine(stamp, path, format, value);
}

IBlockDataSendService* RunTarvinox::GetBlockSendService() const {
    return _blockSendService;
}

IBlockDataReceiveService* RunTarvinox::GetBlockReceiveService() const {
    return _blockReceiveService;
}

void RunTarvinox::SetIsSlowMeters(bool slow) {
    _slowMeters = slow;
}

void RunTarvinox::SetFaderUpdateInterval(int milliseconds) {
    _faderUpdateIntervalMS = milliseconds;
    if (milliseconds < 1) {
        StopFaderTimer();
    } else {
        StartFaderTimer();
    }
}

void RunTarvinox::SetMeterUpdateInterval(int milliseconds) {
    _meterUpdateIntervalMS = milliseconds;
}

void RunTarvinox::SetDiscoUpdateInterval(int seconds) {
    _discoUpdateIntervalSec = seconds;
}

void RunTarvinox::SetKeepAliveTimeout(int seconds) {
    _keepAliveTimeoutSec = seconds;
}

void RunTarvinox::SendSubscribe(ConnectionHandle connection, const char* path, const char* format) {
    if (_subscriptionService != nullptr) _subscriptionService->SendSubscribe(connection, path, format);
}

void RunTarvinox::SendUnsubscribe(ConnectionHandle connection, const char* path) {
    if (_subscriptionService != nullptr) _subscriptionService->SendUnsubscribe(connection, path);
}

void RunTarvinox::SendMultiSubscribe(ConnectionHandle connection, ObjectParamContainer& container) {
    if (_subscriptionService != nullptr) _subscriptionService->SendMultiSubscribe(connection, container);
}

void RunTarvinox::SendMultiUnsubscribe(ConnectionHandle connection, ObjectParamContainer& container) {
    if (_subscriptionService != nullptr) _subscriptionService->SendMultiUnsubscribe(connection, container);
}

void RunTarvinox::SendSubscribePoll(ConnectionHandle connection, const char* name,
                                    const std::vector<std::string>& targets, const char* format) {
    if (_subscriptionService != nullptr) _subscriptionService->SendSubscribePoll(connection, name, targets, format);
}

void RunTarvinox::SendUnsubscribePoll(ConnectionHandle connection, const char* name) {
    if (_subscriptionService != nullptr) _subscriptionService->SendUnsubscribePoll(connection, name);
}

void RunTarvinox::SendPollSubscription(ConnectionHandle connection, const char* name) {
    if (_subscriptionService != nullptr) _subscriptionService->SendPollSubscription(connection, name);
}

void RunTarvinox::SendListPublishers(ConnectionHandle connection) {
    if (_subscriptionService != nullptr) _subscriptionService->SendListPublishers(connection);
}

void RunTarvinox::SendGetMeters(ConnectionHandle connection) {
    if (_subscriptionService != nullptr) _subscriptionService->SendGetMeters(connection);
}

void RunTarvinox::SendJSONSync(ConnectionHandle connection, const char* text) {
    if (_subscriptionService != nullptr) _subscriptionService->SendJSONSync(connection, text);
}

void RunTarvinox::SendLogRow(ConnectionHandle connection, uint64_t seqno, uint64_t eventid, long time,
                             const std::vector<std::string>& params) {
    if (_subscriptionService != nullptr) _subscriptionService->SendLogRow(connection, seqno, eventid, time, params);
}

void RunTarvinox::SendLogRow(uint64_t seqno, uint64_t eventid, long time, uint64_t priority,
                             const std::vector<std::string>& params) {
    if (_subscriptionService != nullptr) _subscriptionService->SendLogRow(seqno, eventid, time, priority, params);
}

void RunTarvinox::SendSubLog(ConnectionHandle connection, int64_t mark, uint64_t priority) {
    if (_subscriptionService != nullptr) _subscriptionService->SendSubLog(connection, mark, priority);
}

void RunTarvinox::SendUnsubLog(ConnectionHandle connection) {
    if (_subscriptionService != nullptr) _subscriptionService->SendUnsubLog(connection);
}

void RunTarvinox::ValueChanged(const char* path, const char* format, const char* value, bool replaceable) {
    if (_subscriptionService != nullptr) _subscriptionService->ValueChanged(path, format, value, replaceable);
}

}  // namespace Tarvinox
