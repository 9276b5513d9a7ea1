/*
 * Runs the protocol over one transport. The constructor creates the services, and StartTarvinox
 * registers their message maps with a dispatcher, observes their signals and starts a periodic
 * tick; StopTarvinox takes this apart again. Connection results and messages come in through the
 * two SignalRaised methods, which keep one record per connection in _users and group connections
 * by peer uuid in user contexts. The tick expires old work, sends stay-alive discos, drops silent
 * peers and asks for meters. The send methods hand their call to the subscription service and do
 * nothing while that pointer is null.
 */
#include "RunTarvinox.h"

#include <boost/algorithm/string/predicate.hpp>
#include <boost/uuid/uuid_io.hpp>

#include <chrono>
#include <cstring>
#include <sstream>
#include <thread>
#include <utility>

#include "BlockDataReceiveService.h"
#include "BlockDataSendService.h"
#include "CommandInterfaceService.h"
#include "DeviceStateService.h"
#include "DiscoResponder.h"
#include "DiscoveryService.h"
#include "EventSubscriptionService.h"
#include "FileTransferService.h"
#include "FolderModificationService.h"
#include "FolderNavigatorService.h"
#include "IDeviceState.h"
#include "ListCommandRouter.h"
#include "ListDiscovered.h"
#include "MessageSignalData.h"
#include "OstrelLibraryOwner.h"
#include "ParseGuid.h"
#include "ShortParameter.h"
#include "PrintableText.h"
#include "ShownValue.h"
#include "SubscriptionService.h"
#include "TarvinoxTime.h"
#include "ValueLog.h"

namespace Tarvinox {

namespace {

/// Appends a field of a value-change log line to `line`: quotes doubled, CR and LF as \r
/// and \n, the runs between them copied whole.
void AppendField(std::string& line, const char* text) {
    // The quotes are written whatever the text is, so null and empty text both give an empty
    // quoted field and a log line keeps its number of fields.
    line += '"';
    const char* run = text;
    for (const char* c = text; c != nullptr && *c != '\0'; ++c) {
        // For the text a"b the run a is copied first, then the doubled quote, and run moves on to
        // b, which is left for the copy after the loop.
        const char* escaped = *c == '"' ? "\"\"" : *c == '\r' ? "\\r" : *c == '\n' ? "\\n" : nullptr;
        if (escaped == nullptr) continue;
        line.append(run, static_cast<std::size_t>(c - run));
        line += escaped;
        run = c + 1;
    }
    // Copies what follows the last escaped character, which is the whole text when nothing needed
    // escaping. The check is required: appending a null pointer to a std::string is undefined
    // behaviour.
    if (text != nullptr) line += run;
    line += '"';
}

}  // namespace

// Creation order follows the dependencies, because later services take pointers to earlier ones. A
// null file system or device state leaves the services that need it null, and the rest of the
// class tests for that. The constructor ends by starting the runtime, so callbacks can arrive as
// soon as it returns.
RunTarvinox::RunTarvinox(IOstrelLibrary* transport, IStorage* storage, IDeviceState* deviceState,
                         IFileSystem* fileSystem, IDiscoInfo* discoInfo)
    : FolderLookup(transport, this, storage),
      _valueLog(std::make_unique<ValueLog>(transport != nullptr ? &transport->GetIOService() : nullptr)),
      _fileSystem(fileSystem),
      _deviceState(deviceState),
      _discoInfo(discoInfo) {
    // The services, in creation order: discovery, disco responder, list-discovered
    // responder, event subscription, block send, block receive, file transfer, folder
    // modification, device state, folder navigator, subscription, list command router.
    _discoveryService = new DiscoveryService(transport, this);
    // The responder is built on the discovery service's disco signal, so discovery has to exist
    // before it and has to be deleted after it.
    _discoResponder = new DiscoResponder(transport, _discoveryService->DiscoSignal(), discoInfo);
    _listDiscovered = new ListDiscovered(transport, this);
    _eventSubscriptionService = new EventSubscriptionService(transport);
    // OnDeviceStateChanged raises this same event name, so the two uses must stay in step.
    _eventSubscriptionService->AddEvent(kDeviceStateEvent);
    // The block services need a file system; the driver always hands one.
    if (fileSystem != nullptr) {
        // Both block services are created together or not at all. AttachCallbacks and
        // DetachCallbacks rely on this: they test the receive service alone and then use the send
        // service too.
        _blockSendService = new BlockDataSendService(transport, fileSystem);
        _blockReceiveService = new BlockDataReceiveService(transport, fileSystem);
        _fileTransferService =
            new FileTransferService(transport, fileSystem, deviceState, _blockSendService, _blockReceiveService);
    }
    _folderModificationService = new FolderModificationService(transport, this, nullptr, storage);
    if (deviceState != nullptr) _deviceStateService = new DeviceStateService(transport, deviceState);
    _folderNavigatorService = new FolderNavigatorService(transport, storage);
    // Subscriptions need the block services, so a runtime without a file system has no
    // subscription service and its subscribe, meter and log row calls do nothing.
    if (_blockSendService != nullptr) {
        _subscriptionService =
            new SubscriptionService(transport, storage, _blockSendService, _blockReceiveService, this);
    }
    // Created last because it takes three of the services above, some of which may be null here.
    // The command interface service does not exist yet and is handed over in
    // CreateCommandInterface.
    _listCommandRouter = new ListCommandRouter(transport, this, _discoveryService, _subscriptionService,
                                               _deviceStateService, nullptr);
    StartTarvinox();
}

// StopTarvinox leaves the storage and device state handlers in place, so they are removed here
// after it.
RunTarvinox::~RunTarvinox() {
    StopTarvinox();
    // The storage and the device state outlive the runtime: they must not call it later.
    if (_storage != nullptr) _storage->SetStorageEventHandler(nullptr);
    if (_deviceState != nullptr) _deviceState->SetDeviceStateEventHandler(nullptr);
}

// Prepares everything that incoming traffic needs before any traffic can come: message maps first,
// then the signal observers, then the dispatcher, and the tick last. Services that were not
// created are passed over.
bool RunTarvinox::StartTarvinox() {
    _dispatcher = new OstrelLibraryOwner(this);
    // Registration order: folder navigator, folder modification, list command router,
    // device state, event subscription, subscription, file transfer, block send,
    // discovery. The block receive service and the two responders are not registered.
    if (_folderNavigatorService != nullptr) _folderNavigatorService->GiveMessageMapToMessageReceiver(_dispatcher);
    if (_folderModificationService != nullptr) {
        _folderModificationService->GiveMessageMapToMessageReceiver(_dispatcher);
    }
    if (_listCommandRouter != nullptr) _listCommandRouter->GiveMessageMapToMessageReceiver(_dispatcher);
    if (_deviceStateService != nullptr) _deviceStateService->GiveMessageMapToMessageReceiver(_dispatcher);
    if (_eventSubscriptionService != nullptr) _eventSubscriptionService->GiveMessageMapToMessageReceiver(_dispatcher);
    if (_fileTransferService != nullptr) _fileTransferService->GiveMessageMapToMessageReceiver(_dispatcher);
    if (_subscriptionService != nullptr) _subscriptionService->GiveMessageMapToMessageReceiver(_dispatcher);
    if (_blockSendService != nullptr) _blockSendService->GiveMessageMapToMessageReceiver(_dispatcher);
    if (_discoveryService != nullptr) _discoveryService->GiveMessageMapToMessageReceiver(_dispatcher);
    AttachCallbacks();
    // By now the maps are registered and the signals observed, so even the first message
    // dispatched finds its handler and updates the connection records.
    _dispatcher->Start(_ostrel, "*");
    // These flags are set before the timer starts because OnTimeout reads _stopping on its first
    // call: a value left over from an earlier stop would end the tick at once.
    _stopped = false;
    _stopping = false;
    _tickStopped = false;
    _tickTimer = std::make_shared<Timer>(_ostrel->GetIOService());
    _tickTimer->Subscribe(this);
    _tickTimer->Start(kTickMS);
    return true;
}

// Connects this object to its event sources and keeps each signal connection so that
// DetachCallbacks can cut it later. The result tells only whether the connection-result observer
// is attached; the message signals do not count towards it.
bool RunTarvinox::AttachCallbacks() {
    if (_deviceState != nullptr) _deviceState->SetDeviceStateEventHandler(this);
    if (_storage != nullptr) _storage->SetStorageEventHandler(this);
    if (_blockReceiveService != nullptr) {
        // The receive service gets the send service's block transfer signal. DetachCallbacks takes
        // the same signal back, which it can do only while both services still exist.
        _blockReceiveService->SetBlockTransferSignal(_blockSendService->BlockTransferSignal());
    }
    _connectionResultConnection =
        _ostrel->ConnectionResultSignal().Connect(static_cast<ISignalObserver<IOstrelSignals::ConnectionResult>*>(this));
    // The activity observer, in this order: list command router, folder navigator, event
    // subscription, discovery, dispatcher, subscription, folder modification, device
    // state, file transfer.
    if (_listCommandRouter != nullptr) Observe(_listCommandRouter->ListCommandSignal());
    if (_folderNavigatorService != nullptr) {
        Observe(_folderNavigatorService->NavigateFolderSignal());
        Observe(_folderNavigatorService->ListFolderSignal());
        Observe(_folderNavigatorService->RecurseFolderSignal());
    }
    if (_eventSubscriptionService != nullptr) {
        Observe(_eventSubscriptionService->EventSignal());
        Observe(_eventSubscriptionService->SubscribeEventSignal());
        Observe(_eventSubscriptionService->UnsubscribeEventSignal());
    }
    if (_discoveryService != nullptr) {
        Observe(_discoveryService->DiscoSignal());
        Observe(_discoveryService->GoodbyeSignal());
    }
    Observe(_dispatcher->UnrecognizedSignal());
    Observe(_dispatcher->BatchSignal());
    Observe(_dispatcher->ErrorReplySignal());
    if (_subscriptionService != nullptr) {
        Observe(_subscriptionService->SubscribeSignal());
        Observe(_subscriptionService->UnsubscribeSignal());
        Observe(_subscriptionService->SubscribePollSignal());
        Observe(_subscriptionService->UnsubscribePollSignal());
        Observe(_subscriptionService->PollSubscriptionSignal());
        Observe(_subscriptionService->ListPublishersSignal());
        Observe(_subscriptionService->PublishSignal());
        Observe(_subscriptionService->ParameterSyncSignal());
        Observe(_subscriptionService->LogRowSignal());
        Observe(_subscriptionService->SubLogSignal());
        Observe(_subscriptionService->UnsubLogSignal());
    }
    if (_folderModificationService != nullptr) {
        Observe(_folderModificationService->GetValueSignal());
        Observe(_folderModificationService->SetValueSignal());
        Observe(_folderModificationService->MultiGetValueSignal());
        Observe(_folderModificationService->RecursiveMultiGetSignal());
        Observe(_folderModificationService->AddAttributeSignal());
        Observe(_folderModificationService->RemoveAttributeSignal());
        Observe(_folderModificationService->RawTextSignal());
        Observe(_folderModificationService->RawBinarySignal());
    }
    if (_deviceStateService != nullptr) {
        Observe(_deviceStateService->GetDeviceStateSignal());
        Observe(_deviceStateService->SetMuteSignal());
        Observe(_deviceStateService->SetLocateSignal());
        Observe(_deviceStateService->GetPresetSignal());
        Observe(_deviceStateService->ListPresetsSignal());
        Observe(_deviceStateService->SetIPSignal());
    }
    if (_fileTransferService != nullptr) {
        Observe(_fileTransferService->FirmwareUpdateModeSignal());
        Observe(_fileTransferService->PutFileSignal());
        Observe(_fileTransferService->GetFileSignal());
        Observe(_fileTransferService->DeleteFileSignal());
        Observe(_fileTransferService->ListFilesSignal());
        Observe(_fileTransferService->FreeSpaceSignal());
        Observe(_fileTransferService->MKDIRSignal());
        Observe(_fileTransferService->RMDIRSignal());
        // The block replies release the connection's next command, the next block among
        // them.
        Observe(_blockSendService->BlockTransferSignal());
    }
    return _connectionResultConnection.connected();
}

// All message signals end in the one SignalRaised overload for MessageSignalData. The cast picks
// that observer base, since the class also observes connection results. A new signal should be
// connected through here, or DetachCallbacks will not know of it.
void RunTarvinox::Observe(Signal<MessageSignalData>& signal) {
    _signalConnections.push_back(signal.Connect(static_cast<ISignalObserver<MessageSignalData>*>(this)));
}

// Has to run before the services are deleted, because it asks the send service for its signal and
// tells the receive service to let go of it. Clearing the list afterwards keeps a later attach
// from piling new connections onto dead ones.
bool RunTarvinox::DetachCallbacks() {
    if (_blockReceiveService != nullptr) {
        _blockReceiveService->RemoveBlockTransferSignal(_blockSendService->BlockTransferSignal());
    }
    _connectionResultConnection.disconnect();
    for (boost::signals2::connection& connection : _signalConnections) connection.disconnect();
    _signalConnections.clear();
    return true;
}

// Shuts down in a fixed order: farewells, transport, timers, signal connections, then the
// services. A second call, such as the destructor's after an explicit stop, returns at once.
void RunTarvinox::StopTarvinox() {
    if (_stopped) return;
    // A discovery server says bye; every connection still open gets its goodbye before
    // it is closed, written at once: nothing would send a queued one any more.
    if (_discoveryService != nullptr && _discoveryService->IsServer() && _discoveryOn) {
        _discoveryService->SendByeRequest();
    }
    _ostrel->Stop([this](ConnectionHandle connection) {
        if (_discoveryService != nullptr) {
            _discoveryService->SendGoodbyeNow(connection, IDiscoveryService::GOODBYE_SHUTDOWN);
        }
    });
    // A tick calls into the file transfer, discovery and subscription services, so ticking has to
    // end before any of them is deleted.
    StopTimers();
    DetachCallbacks();
    // Deletion order: disco responder, discovery; the dispatcher; command interface,
    // list-discovered responder, event subscription, file transfer, subscription, block
    // send, block receive, folder modification, device state, folder navigator, list
    // command router.
    delete _discoResponder;
    // Each pointer is set to null right after its service is gone. The forwarding methods and
    // getters test these pointers, so late calls become no-ops or return null instead of reaching
    // a deleted object.
    _discoResponder = nullptr;
    delete _discoveryService;
    _discoveryService = nullptr;
    if (_dispatcher != nullptr) _dispatcher->Stop();
    _dispatcher = nullptr;
    delete _commandInterfaceService;
    _commandInterfaceService = nullptr;
    delete _listDiscovered;
    _listDiscovered = nullptr;
    delete _eventSubscriptionService;
    _eventSubscriptionService = nullptr;
    delete _fileTransferService;
    _fileTransferService = nullptr;
    delete _subscriptionService;
    _subscriptionService = nullptr;
    delete _blockSendService;
    _blockSendService = nullptr;
    delete _blockReceiveService;
    _blockReceiveService = nullptr;
    delete _folderModificationService;
    _folderModificationService = nullptr;
    delete _deviceStateService;
    _deviceStateService = nullptr;
    delete _folderNavigatorService;
    _folderNavigatorService = nullptr;
    delete _listCommandRouter;
    _listCommandRouter = nullptr;
    // Set last; from here on CreateCommandInterface refuses to build a service that nothing would
    // delete any more.
    _stopped = true;
}

// The callback runs before the records change. On a close it can therefore still look up the
// connection's context, while a newly accepted connection is not in _users yet.
void RunTarvinox::SignalRaised(IOstrelSignals::ConnectionResult& result) {
    if (_connectionCallback) _connectionCallback(result);
    if (result.isConnected) {
        AddUpdateConnectionContext(result);
    } else {
        RemoveConnectionContext(result);
    }
}

// Called for every observed message signal, requests and replies alike. It does three things for a
// known connection: lets the next queued command go when a reply arrives, refreshes the idle
// clock, and reads disco replies.
void RunTarvinox::SignalRaised(MessageSignalData& data) {
    const Message* message = data.Command();
    if (message == nullptr) return;
    TarvinoxLog::WriteAtLevelWithArg(_log, TarvinoxLog::kDebug, "TQD200I Command found",
                                     TarvinoxLog::PeerText(message->CommandName()));
    // A message whose source has no record, for example because the connection was removed
    // already, changes nothing.
    const auto found = _users.find(data.Source());
    if (found == _users.end()) return;
    ConnectionContext& context = found->second;
    // The id is the process-wide payload count: a reply seen again through a further
    // signal has the same one and lets no second command go.
    const double id = static_cast<double>(data.GetMessageID());
    // With lastMessageId at 40, a reply with id 41 calls ReplyArrived and the id is stored below.
    // The same payload raised through a second signal then compares 41 with 41 and is passed over.
    if (data.IsReliableTransport() && message->GetIsReply() && id > context.Connection.lastMessageId) {
        ReplyArrived(data.Source());
    }
    context.Connection.lastMessageId = id;
    if (!context.Connection.isConnected) return;
    // Any message counts as a sign of life, not just a disco reply. SendStayAliveDiscos measures
    // idle time from this value.
    context.Connection.eventTime = time(nullptr);
    // Command names compare without regard to case. Disco requests are left out here: only a reply
    // describes the peer at the other end.
    if (message->GetIsReply() && boost::algorithm::iequals(message->CommandName(), "disco")) {
        ProcessDisco(context, message);
    }
}

// Connection contexts and peer connections.

void RunTarvinox::AddUpdateConnectionContext(IOstrelSignals::ConnectionResult& result) {
    // A record exists beforehand when this side opened the connection, because
    // RegisterClientContext made it with isConnected still false. A handle not found belongs to an
    // accepted connection and gets a fresh record copied from the result.
    const auto found = _users.find(result.connection);
    if (found != _users.end()) {
        // Only a connection this side opened is completed; an accepted one stays as it is.
        ConnectionContext& context = found->second;
        if (context.Connection.isClient && context.Connection.connection == result.connection) {
            context.Connection.remoteInfo = result.remoteInfo;
            context.Connection.isConnected = true;
            context.Connection.eventTime = time(nullptr);
        }
        return;
    }
    ConnectionContext context;
    context.Connection = result;
    _users.emplace(result.connection, context);
}

// The order matters: a user context was handed the address of the record in _users, so the
// connection must leave it before the record is erased. A handle without a record passes through
// the two map steps unharmed.
void RunTarvinox::RemoveConnectionContext(IOstrelSignals::ConnectionResult& result) {
    LeaveUserContext(result.connection);
    ConnectionClosed(result.connection);
    _users.erase(result.connection);
}

// Undoes JoinUserContext. The handle entry goes first, then the listing, and the user context
// itself once no connection is left in it, so no handle entry points to an erased user context.
void RunTarvinox::LeaveUserContext(ConnectionHandle connection) {
    // A context is listed in a user context exactly when its handle records that user.
    const auto listed = _userContextsByHandle.find(connection);
    if (listed == _userContextsByHandle.end()) return;
    UserContext& user = *listed->second;
    _userContextsByHandle.erase(listed);
    user.RemoveConnectionContext(connection);
    // The key text is built from the user's uuid before the erase destroys the user, so the
    // reference is not used afterwards.
    if (user.IsEmpty()) _userContextsByUuid.erase(boost::uuids::to_string(user.GetUUID()));
}

// Finds or creates the user context for the record's uuid and enters the connection on both sides.
// The record must already be in _users with its handle and uuid filled in, and must not be listed
// under another user, since the handle entry would be overwritten.
void RunTarvinox::JoinUserContext(ConnectionContext& context) {
    UserContext& user =
        _userContextsByUuid.emplace(boost::uuids::to_string(context.Uuid), UserContext(context.Uuid)).first->second;
    // The address is handed over, not a copy, so the record has to stay where it is in _users
    // until LeaveUserContext has run.
    user.AddConnectionContext(&context);
    _userContextsByHandle[context.Connection.connection] = &user;
}

// Takes identity and network settings from a peer's disco reply. The guid may be absent, and then
// the uuid stays as it was and only the network part is read; a guid that does not parse ends the
// method before either is changed.
void RunTarvinox::ProcessDisco(ConnectionContext& context, const Message* message) {
    if (const char* guid = message->GetParameter("guid")) {
        boost::uuids::uuid uuid;
        if (!ParseGuid(guid, uuid)) {
            TarvinoxLog::WriteAtLevel(_log, TarvinoxLog::kWarning, "invalid uuid string");
            return;
        }
        // A connection whose peer names another uuid leaves the first one's user context:
        // a peer naming a new uuid in every reply holds one user context, not one each.
        if (uuid != context.Uuid) LeaveUserContext(context.Connection.connection);
        context.Uuid = uuid;
        // A peer already known keeps the connections it has; this one is not added.
        if (_userContextsByUuid.count(boost::uuids::to_string(uuid)) == 0) JoinUserContext(context);
    }
    // The connection keeps the address and port texts for its life: an over-long one reads
    // as none. A mask or gateway is kept only once it reads as an address.
    const char* ip = ShortParameter(*message, "ip");
    const char* port = ShortParameter(*message, "port");
    const char* subnetMask = message->GetParameter("subnetmask");
    const char* gateway = message->GetParameter("gateway");
    const char* dhcp = message->GetParameter("dhcp");
    // The network part is taken only when all five parameters are present; a reply lacking one
    // leaves the stored settings alone.
    if (ip == nullptr || port == nullptr || subnetMask == nullptr || gateway == nullptr || dhcp == nullptr) return;
    // A peer's text that does not read leaves that field as it was.
    NetworkInfo& peer = context.Connection.peerInfo;
    const auto take = [this](bool taken, const char* field) {
        if (taken) return;
        TarvinoxLog::WriteAtLevelWithArg(_log, TarvinoxLog::kWarning, "Disco reply: value not taken", field);
    };
    // The setter runs while the argument is evaluated and the lambda merely logs a refusal, so one
    // bad field does not keep the others from being stored.
    take(peer.SetIPAddress(std::string(ip)), "ip");
    // The text has to pass the number check first; otherwise the short-circuit leaves the stored
    // port untouched.
    take(NetworkInfo::IsPortNumber(port) && peer.SetPortNo(std::string(port)), "port");
    take(peer.SetSubnetMask(std::string(subnetMask)), "subnetmask");
    take(peer.SetGateway(std::string(gateway)), "gateway");
    // Any text other than dhcp, in whatever case, means a fixed address.
    peer._dhcpEnabled = boost::algorithm::iequals(dhcp, "dhcp");
}

// Returns the live record, or the shared Empty object when the handle is unknown. The reference is
// good only until the connection is removed, so callers that keep it longer need a copy.
const ConnectionContext& RunTarvinox::GetConnectionContext(ConnectionHandle connection) const {
    const auto found = _users.find(connection);
    return found == _users.end() ? ConnectionContext::Empty : found->second;
}

// Returns copies, so the list is a snapshot that later connects and disconnects do not change.
std::vector<ConnectionContext> RunTarvinox::GetOstrelRemoteInfo() const {
    std::vector<ConnectionContext> contexts;
    contexts.reserve(_users.size());
    for (const auto& entry : _users) contexts.push_back(entry.second);
    return contexts;
}

// The setting lives in the connection's record and goes with it. False means the handle is unknown
// and nothing was stored.
bool RunTarvinox::SetIsAckRequired(ConnectionHandle connection, bool required) {
    const auto found = _users.find(connection);
    if (found == _users.end()) return false;
    found->second.IsAckRequired = required;
    return true;
}

bool RunTarvinox::GetIsAckRequired(ConnectionHandle connection) {
    const auto found = _users.find(connection);
    return found != _users.end() && found->second.IsAckRequired;
}

// Finds a connection that this side opened to the given peer; accepted ones are skipped. The
// record may still be waiting for its connect to complete, since isConnected is not looked at.
// Callers detect a miss by comparing the address with Empty.
const ConnectionContext& RunTarvinox::GetConnectionByUuid(const boost::uuids::uuid& uuid) {
    const auto user = _userContextsByUuid.find(boost::uuids::to_string(uuid));
    if (user == _userContextsByUuid.end()) return ConnectionContext::Empty;
    for (const ConnectionContext* context : user->second.GetConnectionContext()) {
        // A context whose peer has since named another uuid no longer belongs here.
        if (context->Connection.isClient && context->Uuid == uuid) return *context;
    }
    return ConnectionContext::Empty;
}

const ConnectionContext& RunTarvinox::GetConnectionByHandle(ConnectionHandle connection) {
    return GetConnectionContext(connection);
}

// Reads the peer's address settings from a message and opens a connection to it. A missing dhcp
// parameter counts as a fixed address; a missing ip or port is refused in the overload that
// connects.
ConnectionHandle RunTarvinox::MakeConnection(const boost::uuids::uuid& uuid, const Message* message) {
    if (message == nullptr) return nullptr;
    const char* ip = message->GetParameter("ip");
    TarvinoxLog::WriteAtLevelWithArg(_log, TarvinoxLog::kInfo, "TQ7940I MakeConnection IP Address", PrintableText(ip));
    const char* dhcp = message->GetParameter("dhcp");
    return MakeConnection(uuid, dhcp != nullptr && boost::algorithm::iequals(dhcp, "dhcp"), ip,
                          message->GetParameter("port"), message->GetParameter("subnetmask"),
                          message->GetParameter("gateway"));
}

ConnectionHandle RunTarvinox::MakeNewConnection(const boost::uuids::uuid& uuid, const Message* message) {
    // One outgoing connection per peer is enough. An attempt still in progress counts as well,
    // because its record is listed from the moment the connect is started.
    if (&GetConnectionByUuid(uuid) != &ConnectionContext::Empty) return kNoConnection;
    return MakeConnection(uuid, message);
}

ConnectionHandle RunTarvinox::MakeConnection(const boost::uuids::uuid& uuid, bool dhcp, const char* ip,
                                             const char* port, const char* subnetMask, const char* gateway) {
    return MakeConnection(uuid, dhcp, ip, port, subnetMask, gateway, -1);
}

// The overloads of MakeConnection end up here. Address and port are required; mask and gateway may
// be null and are then stored as empty text. The result is null when the connect fails or the
// handle cannot be registered, and otherwise a handle whose connection may not be up yet.
ConnectionHandle RunTarvinox::MakeConnection(const boost::uuids::uuid& uuid, bool dhcp, const char* ip,
                                             const char* port, const char* subnetMask, const char* gateway,
                                             int pendingAction) {
    if (ip == nullptr || port == nullptr) {
        TarvinoxLog::WriteAtLevel(_log, TarvinoxLog::kWarning, "MakeConnection: no address or port given");
        return nullptr;
    }
    const uint16_t portNo = PeerPort(port);
    const ConnectionHandle connection = _ostrel->Connect(ip, portNo);
    if (!IsConnection(connection)) return nullptr;
    const NetworkInfo peer(std::string(ip), portNo, subnetMask != nullptr ? subnetMask : "",
                           gateway != nullptr ? gateway : "", dhcp, "");
    // The record is created as soon as the handle is known, so that the later connection result
    // finds it and completes it rather than adding it as an accepted connection.
    return RegisterClientContext(uuid, connection, peer, pendingAction);
}

// Turns a port text into a usable number. Null, text that SetPortNo refuses and 0 all give
// kDefaultPeerPort, so "8080" connects to 8080 and "0" to the default.
uint16_t RunTarvinox::PeerPort(const char* text) {
    NetworkInfo reader;
    return text != nullptr && reader.SetPortNo(std::string(text)) && reader._port != 0 ? reader._port
                                                                                         : kDefaultPeerPort;
}

ConnectionHandle RunTarvinox::MakeNewConnection(const boost::uuids::uuid& uuid, bool dhcp, const char* ip,
                                                const char* port, const char* subnetMask, const char* gateway) {
    // Checked before the connect, so that a peer already reached is not dialled a second time.
    if (&GetConnectionByUuid(uuid) != &ConnectionContext::Empty) return kNoConnection;
    return MakeConnection(uuid, dhcp, ip, port, subnetMask, gateway);
}

// Creates the record of an outgoing connection, marked as client and not yet connected.
// AddUpdateConnectionContext completes only records with that client mark.
ConnectionHandle RunTarvinox::RegisterClientContext(const boost::uuids::uuid& uuid, ConnectionHandle connection,
                                                    const NetworkInfo& peer, int pendingAction) {
    // An existing record is not overwritten: it may be listed in a user context under its own
    // uuid, and the two maps would then disagree.
    if (_users.count(connection) != 0) {
        TarvinoxLog::WriteAtLevel(_log, TarvinoxLog::kWarning, "MakeConnection: the new handle is in use already");
        return nullptr;
    }
    ConnectionContext& context = _users[connection];
    context.Connection.connection = connection;
    context.Connection.peerInfo = peer;
    context.Connection.isConnected = false;
    context.Connection.isClient = true;
    // The idle clock starts at the attempt rather than at zero, which would look like a very long
    // silence.
    context.Connection.eventTime = time(nullptr);
    context.Uuid = uuid;
    context.PendingAction = pendingAction;
    // Comes after the fields are set, because joining reads both the uuid and the handle from the
    // record.
    JoinUserContext(context);
    return connection;
}

// Writes three sections for diagnosis: connections with uuid, address and connected/client flags,
// then the handles listed under each uuid, then the uuid recorded for each handle. The last two
// describe the same relation from both sides and should agree.
std::string RunTarvinox::SpillContextInfo() const {
    const auto flag = [](bool on) { return on ? "true" : "false"; };
    std::ostringstream text;
    for (const auto& entry : _users) {
        const ConnectionContext& context = entry.second;
        text << entry.first << " " << context.Uuid << " " << context.Connection.peerInfo.GetIPAddressStr() << " "
             << flag(context.Connection.isConnected) << "/" << flag(context.Connection.isClient) << "\n";
    }
    text << "----------\n";
    for (const auto& user : _userContextsByUuid) {
        text << user.first << ":";
        for (const ConnectionContext* context : user.second.GetConnectionContext()) {
            text << " " << context->Connection.connection;
        }
        text << "\n";
    }
    text << "----------\n";
    for (const auto& entry : _userContextsByHandle) text << entry.first << " " << entry.second->GetUUID() << "\n";
    return text.str();
}

void RunTarvinox::SetConnectionCallback(std::function<void(IOstrelSignals::ConnectionResult&)> callback) {
    _connectionCallback = std::move(callback);
}

// Null once StopTarvinox has run.
ICombineMessageSignalMaps* RunTarvinox::GetMessageMap() {
    return _dispatcher;
}

void* RunTarvinox::Implements(const char*) const {
    return nullptr;
}

// Runs on each timer expiry and returns false only for the expiry that ends the ticking. _tickSeen
// tells StopTimers that some thread is running the loop and can answer a stop request.
bool RunTarvinox::OnTimeout(const Timer&) {
    _tickSeen = true;
    // The stop sequence waits for this: no tick comes after it. It is looked at before
    // the pause, which would otherwise hold the stop off for good.
    if (_stopping) {
        _tickTimer->Cancel();
        // Set after the cancel, as the last access to the timer: StopTimers may release the timer
        // as soon as it sees this flag.
        _tickStopped = true;
        return false;
    }
    Tick(time(nullptr));
    return true;
}

// Expiry runs on every tick, even while paused or with discovery off, so abandoned work does not
// pile up. Stay-alives and meters need discovery on and no pause, and slow meters suppress only
// the meter requests.
void RunTarvinox::Tick(time_t now) {
    ExpireStale(std::chrono::system_clock::from_time_t(now));
    // Stalled transfers are measured on the steady clock, so a change of the system time does not
    // expire them.
    if (_fileTransferService != nullptr) _fileTransferService->ExpireStalled(std::chrono::steady_clock::now());
    if (_paused || !_discoveryOn) return;
    SendStayAliveDiscos(now);
    if (_slowMeters) return;
    RequestMeters();
}

// Null is logged as empty text but passed on to the event service unchanged.
void RunTarvinox::OnDeviceStateChanged(const char* state) {
    TarvinoxLog::WriteAtLevelWithArg(_log, TarvinoxLog::kDetail, "Device state changed",
                                     std::string(state != nullptr ? state : ""));
    if (_eventSubscriptionService != nullptr) _eventSubscriptionService->RaiseEvent(kDeviceStateEvent, state);
}

// The storage calls this for a changed value. It goes to the log file first and then to the
// subscribers, where the flag says whether the change is replaceable.
void RunTarvinox::OnValueChanged(const char* path, const char* format, const char* value, bool flag) {
    LogEvent(path, format, value);
    ValueChanged(path, format, value, flag);
}

// Builds one line of four quoted fields: stamp, path, format and value. Path a with a null format
// and value 5 ends in "a","Default","5" and a newline. Line breaks inside a value are escaped, so
// each change takes exactly one line.
std::string RunTarvinox::LogLine(const char* stamp, const char* path, const char* format, const char* value) {
    std::string line;
    // Just a size estimate to save reallocations; escaping may make the line longer and the string
    // then grows by itself.
    line.reserve(64 + (path != nullptr ? std::strlen(path) : 0) + (value != nullptr ? std::strlen(value) : 0));
    AppendField(line, stamp);
    line += ',';
    AppendField(line, path);
    line += ',';
    AppendField(line, format != nullptr ? format : "Default");
    line += ',';
    AppendField(line, value);
    line += '\n';
    return line;
}

void RunTarvinox::LogEvent(const char* path, const char* format, const char* value) {
    // An empty path means that logging is off, and the stamp and masking work is saved.
    if (_valueLog->Path().empty()) return;
    char stamp[TarvinoxTime::kStampSize];
    TarvinoxTime().Now(stamp, 1);
    // Any peer may fetch the file: a write-only value is written masked.
    const std::string text = value != nullptr ? value : "";
    // Masking needs both the storage and a path to look the value up; lacking either, the text is
    // written as it came.
    const std::string shown = _storage != nullptr && path != nullptr ? ShownValue(*_storage, path, text) : text;
    // Append reports lines that were left out of the file. Each resulting text goes to the program
    // log as a warning, so that a gap in the file is noticed.
    const LeftOutLines leftOut = _valueLog->Append(LogLine(stamp, path, format, shown.c_str()));
    for (const std::string& told : leftOut.Texts(", of \"" + _valueLog->Path() + "\""))
        TarvinoxLog::WriteAtLevel(_log, TarvinoxLog::kWarning, told.c_str());
}

// Sets where value changes are logged; an empty path makes LogEvent skip them.
void RunTarvinox::SetFolderPath(const std::string& path) {
    _valueLog->SetPath(path);
}

// Adds the command interface service to a running runtime. It may be called once, between
// construction and the stop: a second service would replace the pointer to the first, and after
// the stop there is no dispatcher to register with.
void RunTarvinox::CreateCommandInterface(std::vector<ICommandInterface*> interfaces,
                                         IInterfaceKeyProvider* keyProvider, IExecCommand* execCommand) {
    if (_commandInterfaceService != nullptr || _stopped) {
        TarvinoxLog::WriteAtLevel(_log, TarvinoxLog::kError,
                                  "CreateCommandInterface() refused: called before, or after the stop");
        return;
    }
    _commandInterfaceService = new CommandInterfaceService(_ostrel, this, keyProvider, this);
    _commandInterfaceService->GiveMessageMapToMessageReceiver(_dispatcher);
    for (ICommandInterface* commandInterface : interfaces) _commandInterfaceService->AddInterface(commandInterface);
    _commandInterfaceService->SetExecCommandInterface(execCommand);
    // The router was created before this service existed, so it learns of it here.
    if (_listCommandRouter != nullptr) _listCommandRouter->SetCommandInterfaceService(_commandInterfaceService);
    // These signals do not exist when AttachCallbacks runs, so they are connected now. They go
    // into the same list and are cut by DetachCallbacks with the others.
    Observe(*_commandInterfaceService->AddAliasSignal());
    Observe(*_commandInterfaceService->RemoveAliasSignal());
    Observe(*_commandInterfaceService->ExecuteAliasSignal());
    Observe(*_commandInterfaceService->ExecCommandSignal());
    Observe(*_commandInterfaceService->ListAliasesSignal());
    Observe(*_commandInterfaceService->ListInterfacesSignal());
    Observe(*_commandInterfaceService->StorePresetSignal());
    Observe(*_commandInterfaceService->RecallPresetSignal());
    Observe(*_commandInterfaceService->ClearPresetSignal());
}

ICommandInterfaceService* RunTarvinox::GetCommandInterfaceService() const {
    return _commandInterfaceService;
}

// The runtime keeps ownership: the pointer is null without a file system and must not be used
// after StopTarvinox, which deletes the service.
IBlockDataSendService* RunTarvinox::GetBlockSendService() const {
    return _blockSendService;
}

IBlockDataReceiveService* RunTarvinox::GetBlockReceiveService() const {
    return _blockReceiveService;
}

void RunTarvinox::SetIsSlowMeters(bool slow) {
    _slowMeters = slow;
}

// The interval is stored before the timer is started. A value below 1 ms turns the fader timer
// off.
void RunTarvinox::SetFaderUpdateInterval(int milliseconds) {
    _faderUpdateIntervalMS = milliseconds;
    if (milliseconds < 1) {
        StopFaderTimer();
    } else {
        StartFaderTimer();
    }
}

// Takes effect at the next tick that asks for meters. A value below 1 is stored as given and
// RequestMeters then uses the default.
void RunTarvinox::SetMeterUpdateInterval(int milliseconds) {
    _meterUpdateIntervalMS = milliseconds;
}

// Given in seconds, unlike the fader and meter intervals. SendStayAliveDiscos replaces a value
// below 1 with the default, and does the same for the keep-alive timeout.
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

// Unlike the overload above, this one names no connection and passes a priority, leaving the
// choice of receivers to the subscription service.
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

// Discovery.

void RunTarvinox::InitDiscoveryService(IDiscoveryEvents* events) {
    if (_discoveryService != nullptr) _discoveryService->Initialize(events, _discoInfo);
}

// The flag also gates the stay-alives and meter requests of the tick and the bye at shutdown.
// Switching off only clears it; switching on starts both discovery timers as well.
void RunTarvinox::DoDiscovery(bool on) {
    _discoveryOn = on;
    if (!on || _discoveryService == nullptr) return;
    _discoveryService->StartDiscoTimer();
    _discoveryService->StartSendDiscoTimer();
}

// The dispatcher pointer is null after a stop, and a late call then does nothing.
void RunTarvinox::EraseForwardInfo(MessageSignalData& data) {
    if (_dispatcher != nullptr) _dispatcher->EraseInfo(data);
}

// Hands out the disco responder's own settings for changing in place. Once the responder is
// deleted a member of this class takes over, so a reference obtained earlier must not be kept
// across StopTarvinox.
NetworkInfo& RunTarvinox::GetLocalNetworkInfo() {
    return _discoResponder != nullptr ? _discoResponder->LocalNetworkInfo() : _localNetworkInfo;
}

// The periodic tick.

void RunTarvinox::PauseMetersAndKeepalives(bool pause) {
    PauseMetersAndKeepalives(pause, time(nullptr));
}

// Only the change from paused to running touches the records. No stay-alives go out during a
// pause, so peers may have been silent throughout: after a pause of 120 s with a timeout of 30 s,
// they would be dropped at the next check without this reset.
void RunTarvinox::PauseMetersAndKeepalives(bool pause, time_t now) {
    const bool resumed = _paused && !pause;
    _paused = pause;
    if (!resumed) return;
    for (auto& entry : _users) entry.second.Connection.eventTime = now;
}

// Works on connections this side opened. With an interval of 5 s and a timeout of 20 s, a peer
// idle for 3 s is left alone, one idle for 7 s or exactly 20 s gets a disco, and one idle for 21 s
// is dropped.
void RunTarvinox::SendStayAliveDiscos(time_t now) {
    // A value below 1 s is no usable interval: the defaults hold then.
    const time_t interval = _discoUpdateIntervalSec < 1 ? kDefaultStayAliveSec : _discoUpdateIntervalSec;
    const time_t timeout = _keepAliveTimeoutSec < 1 ? kDefaultKeepAliveTimeoutSec : _keepAliveTimeoutSec;
    // The tick comes far more often than the interval asks for, so this lets one walk through per
    // interval.
    if (now - _lastStayAlive < interval) return;
    // By handle, looked up afresh at each step: a disconnect or a send may change the
    // records under the walk.
    auto entry = _users.begin();
    while (entry != _users.end()) {
        const ConnectionHandle connection = entry->first;
        const IOstrelSignals::ConnectionResult& state = entry->second.Connection;
        const time_t idle = now - state.eventTime;
        // The interval is tested first, so a timeout shorter than the interval does not drop a
        // peer before the interval has passed: with 10 s and 4 s, a peer idle for 7 s stays.
        if (state.isConnected && state.isClient && idle >= interval) {
            if (idle > timeout) {
                DropIdleConnection(connection);
            } else if (_discoveryService != nullptr) {
                _discoveryService->SendDisco(connection,
                                             {IDiscoveryService::DISCO_CLASSNAME, IDiscoveryService::DISCO_IP});
            }
        }
        // Finds the next greater handle. This works even when the current record was just erased,
        // where advancing the old iterator would be undefined behaviour.
        entry = _users.upper_bound(connection);
    }
    _lastStayAlive = now;
}

// Closes the connection and removes its record at once, without waiting for the transport to
// report the close. The reference that the caller holds to the record is dead after this.
void RunTarvinox::DropIdleConnection(ConnectionHandle connection) {
    std::ostringstream handle;
    handle << connection;
    TarvinoxLog::WriteAtLevelWithArg(_log, TarvinoxLog::kInfo, "Peer silent beyond the keep-alive timeout",
                                     handle.str());
    _ostrel->Disconnect(connection);
    // A minimal closing result is enough, as RemoveConnectionContext reads only the handle.
    IOstrelSignals::ConnectionResult closed;
    closed.connection = connection;
    closed.isConnected = false;
    RemoveConnectionContext(closed);
}

// Counts the ticks that get this far and sends when the elapsed time is a multiple of the
// interval. The count stands still during a pause and goes on from there.
void RunTarvinox::RequestMeters() {
    ++_meterTicks;
    const uint64_t interval = _meterUpdateIntervalMS < 1 ? kDefaultMeterIntervalMS : _meterUpdateIntervalMS;
    // With a 100 ms tick and an interval of 300 ms this passes on every third tick. An interval of
    // 250 ms passes on every fifth, the first point where both 100 and 250 divide the time.
    if (_meterTicks * kTickMS % interval != 0) return;
    // The handles are copied first because a send may add or remove records, which could
    // invalidate an iterator over _users.
    std::vector<ConnectionHandle> connections;
    connections.reserve(_users.size());
    for (const auto& entry : _users) connections.push_back(entry.first);
    for (ConnectionHandle connection : connections) SendGetMeters(connection);
}

// Ends the ticking and tells whether that is certain: false means the wait ran out before a tick
// confirmed the stop. Without a timer, as after an earlier stop, there is nothing to do and the
// result is true.
bool RunTarvinox::StopTimers() {
    DoDiscovery(false);
    if (!_tickTimer) return true;
    bool acknowledged = true;
    // On the loop's own thread waiting would block the very tick being waited for, so the timer is
    // cancelled directly.
    if (_ostrel->GetIOService().get_executor().running_in_this_thread()) {
        // Called from a handler of the loop: no tick runs meanwhile.
        _tickTimer->Cancel();
    } else {
        // Asks the loop's thread to cancel the timer itself in OnTimeout, so that the cancel does
        // not run alongside a tick.
        _stopping = true;
        // Without a tick so far no thread runs the loop: there is nobody to wait for.
        if (_tickSeen) {
            // Looks at the flag once per tick length and gives up after kStopWaits rounds, so a
            // loop that has ended in the meantime cannot hold the shutdown forever.
            for (int wait = 0; wait < kStopWaits && !_tickStopped; ++wait) {
                std::this_thread::sleep_for(std::chrono::milliseconds(kTickMS));
            }
            acknowledged = _tickStopped;
        }
    }
    // Released after the wait, because the confirming tick still uses the timer to cancel it.
    _tickTimer.reset();
    return acknowledged;
}

}  // namespace Tarvinox
