// The protocol command words Galvesk handles beside the library, and the file sends of
// the console and the firmware update. Everything here runs on the IO thread.
#include <cstdio>

#include "ConnectionContext.h"
#include "Galvesk.h"
#include "GivenParameter.h"
#include "ICommandInterfaceService.h"
#include "IDeviceStateService.h"
#include "IDiscoveryService.h"
#include "IEventSubscriptionService.h"
#include "IFileTransferService.h"
#include "IGUIDConnection.h"
#include "ITarvinoxDriver.h"
#include "MessageSignalData.h"
#include "ParameterContainer.h"

using Tarvinox::ConnectionHandle;
using Tarvinox::Given;
using Tarvinox::MessageSignalData;

namespace {

/// The handle as the log shows it.
std::string HandleText(ConnectionHandle handle) {
    // A 64-bit pointer needs at most "0x", sixteen hex digits and the terminator, 19 bytes where
    // %p prints that way; snprintf cuts a longer form short instead of overrunning.
    char text[32];
    std::snprintf(text, sizeof text, "%p", handle);
    return text;
}

}  // namespace

// Needs a driver whose services already exist, as their pointers are used unchecked.
void Galvesk::AddMessageHandlers() {
    using Handler = void (Galvesk::*)(MessageSignalData&);
    // The closure holds a bare `this`: the Galvesk must outlive every service that may still call
    // one of these handlers.
    const auto bind = [this](Handler handler) {
        return [this, handler](MessageSignalData& data) { (this->*handler)(data); };
    };
    _driver->GetEventSubscriptionService()->AddMessageHandler("event", bind(&Galvesk::OnEventCommand));
    Tarvinox::IFileTransferService* files = _driver->GetFileTransferService();
    files->AddMessageHandler("cancelputfile", bind(&Galvesk::OnCancelPutFile));
    Tarvinox::ICommandInterfaceService* commands = _driver->GetCommandInterfaceService();
    // Store and recall share a handler because only their replies matter to it, and both report an
    // error in the first positional parameter.
    commands->AddMessageHandler("store", bind(&Galvesk::OnPresetStoreRecall));
    commands->AddMessageHandler("recall", bind(&Galvesk::OnPresetStoreRecall));
    commands->AddMessageHandler("clear", bind(&Galvesk::OnClearPreset));
    files->AddMessageHandler("putfile", bind(&Galvesk::OnPutFile));
    Tarvinox::IDeviceStateService* state = _driver->GetDeviceStateService();
    state->AddMessageHandler("getpresetinfo", bind(&Galvesk::OnPresetInfoReply));
    state->AddMessageHandler("getdevicestate", bind(&Galvesk::OnDeviceStateReply));
}

// Serves both directions. A request is answered with its own path and value and leaves the
// connection open; a reply is logged and may end the connection.
void Galvesk::OnEventCommand(MessageSignalData& data) {
    const Tarvinox::Message& message = *data.Command();
    const char* path = Given(message, "path");
    const char* value = Given(message, "value");
    const std::string detail = "\"" + TarvinoxLog::PeerText(value) + "\" path " + TarvinoxLog::PeerText(path) + " from " +
                               HandleText(data.Source());
    if (!message.GetIsReply()) {
        LogWithDetail(_log, TarvinoxLog::kInfo, "TQ7600I Received event", detail.c_str());
        _driver->GetEventSubscriptionService()->ReplyEvent(data.Source(), path, value);
        return;
    }
    LogWithDetail(_log, TarvinoxLog::kInfo, "TQ7600I Received event reply ", detail.c_str());
    // The null test must come first, as a std::string cannot be built from a null pointer. The
    // match is exact: "Success" ends the exchange, while a progress value such as "Running" keeps
    // the connection open for later events.
    if (value != nullptr && std::string(value) == "Success") SendGoodbye(data.Source());
}

void Galvesk::OnPresetStoreRecall(MessageSignalData& data) {
    const auto* reply = dynamic_cast<const Tarvinox::ParameterContainer*>(data.Command());
    // The order matters: the cast gives null for a message without positional parameters, and
    // front() may not be called on an empty list.
    if (reply == nullptr || !reply->GetIsReply() || reply->GetOrderedParms().empty()) return;
    const std::string& first = reply->GetOrderedParms().front();
    LogWithDetail(_log, TarvinoxLog::kDetail, "TQ7760I Received reply for event/command",
                  TarvinoxLog::PeerText(first).c_str());
    // The word may stand anywhere in the text: "ERROR: Wrong command !! " ends the connection,
    // "Recall Success" does not.
    if (first.find("ERROR") != std::string::npos) SendGoodbye(data.Source());
}

// Answers only a request that names a path. Subscribers of that path hear "Clearing Preset" first
// and "Success" last, so the two calls must keep their order.
void Galvesk::OnClearPreset(MessageSignalData& data) {
    const Tarvinox::Message& message = *data.Command();
    const char* path = Given(message, "path");
    if (message.GetIsReply() || path == nullptr) return;
    Tarvinox::IEventSubscriptionService* events = _driver->GetEventSubscriptionService();
    events->RaiseEvent(path, "Clearing Preset");
    events->RaiseEvent(path, "Success");
}

void Galvesk::OnDeviceStateReply(MessageSignalData& data) {
    if (!data.Command()->GetIsReply()) return;
    LogWithDetail(_log, TarvinoxLog::kInfo, "TQ7780I getdevicestate parameter",
                  TarvinoxLog::PeerText(Given(*data.Command(), "devicestate")).c_str());
    // The reply completes the query, so the connection has no further use here.
    SendGoodbye(data.Source());
}

void Galvesk::OnPresetInfoReply(MessageSignalData& data) {
    if (!data.Command()->GetIsReply()) return;
    LogWithDetail(_log, TarvinoxLog::kDetail, "TQ7781I getpreset key parameter",
                  TarvinoxLog::PeerText(Given(*data.Command(), "path")).c_str());
    SendGoodbye(data.Source());
}

// A reply with an ip can move a firmware update along; one with only an error skips that step but
// still ends the console's putfile. A reply with neither changes nothing.
void Galvesk::OnPutFile(MessageSignalData& data) {
    const Tarvinox::Message& message = *data.Command();
    if (!message.GetIsReply()) return;
    const char* ip = Given(message, "ip");
    if (ip == nullptr && Given(message, "error") == nullptr) return;
    if (ip != nullptr && !_firmwareTargets.empty()) AdvanceFirmwareTarget(data.Source(), ip);
    // Only the putfile's own connection ends the console putfile.
    if (_putFileConnection != Tarvinox::kNoConnection && _putFileConnection == data.Source()) {
        // Cleared before the goodbye, so that a later cancel request is answered with "No Putfile
        // in progress".
        _putFileConnection = Tarvinox::kNoConnection;
        SendGoodbye(data.Source());
    }
}

// Each target maps local to remote paths of the files still to be confirmed, the first entry being
// the one in transfer. With three files, the first two replies send the second and third; the
// third reply empties the map and switches the device to update mode.
void Galvesk::AdvanceFirmwareTarget(ConnectionHandle connection, const std::string& address) {
    const auto target = _firmwareTargets.find(address);
    if (target == _firmwareTargets.end() || target->second.empty()) return;
    // The reply must come on the connection made to that device, so that no other peer
    // can move its update along.
    const Tarvinox::ConnectionContext& context = _driver->GetGUIDConnection()->GetConnectionByHandle(connection);
    // Empty is a shared object standing for an unknown handle, hence the comparison by address and
    // not by content.
    if (&context == &Tarvinox::ConnectionContext::Empty || context.Connection.peerInfo.GetIPAddressStr() != address)
        return;
    // A reference, not a copy: the erase must change the stored map, or the next reply would start
    // from the same file again.
    std::map<std::string, std::string>& files = target->second;
    files.erase(files.begin());
    if (files.empty()) {
        TarvinoxLog::WriteAtLevel(_log, TarvinoxLog::kInfo, "file transfer success send update firmware");
        _driver->GetFileTransferService()->SendFirmwareUpdateMode(connection, FirmwareTargetVersion(address));
        // Erased last, because `files` refers into this entry and is invalid afterwards. A later
        // reply from the address then finds no target and is ignored.
        _firmwareTargets.erase(target);
        return;
    }
    const auto next = files.begin();
    // A failure drops the whole target, its remaining files included, so the device is never told
    // to update from an incomplete set.
    if (!AsyncSendFile(connection, next->first, next->second, 0)) {
        TarvinoxLog::WriteAtLevel(_log, TarvinoxLog::kInfo, "Send file failed");
        _firmwareTargets.erase(target);
        SendGoodbye(connection);
    }
}

// A reply only has its error echoed. A request concerns the console's putfile alone; firmware
// transfers are not touched.
void Galvesk::OnCancelPutFile(MessageSignalData& data) {
    const Tarvinox::Message& message = *data.Command();
    if (message.GetIsReply()) {
        const char* error = Given(message, "error");
        if (error != nullptr) _log->Echo(TarvinoxLog::PeerText(error));
        return;
    }
    if (_putFileConnection == Tarvinox::kNoConnection) {
        TarvinoxLog::WriteAtLevel(_log, TarvinoxLog::kInfo, "\n Nothing to do");
        _driver->GetCommandInterfaceService()->ReplyCancelPutfile(data.Source(), "No Putfile in progress");
        return;
    }
    CancelConsolePutFile();
}

// The caller must have checked that a putfile is recorded. The transfer is stopped before the peer
// is asked to delete the file, so that no more of it is sent after the deletion.
void Galvesk::CancelConsolePutFile() {
    Tarvinox::IFileTransferService* files = _driver->GetFileTransferService();
    files->CancelPutFile(_putFileConnection);
    files->SendDeleteFile(_putFileConnection, _putFileName.c_str());
}

// True means the putfile was announced, not that the file arrived; the outcome comes later through
// OnPutFile. On false the connection is still open, and the callers here say goodbye themselves.
bool Galvesk::AsyncSendFile(void* connection, const std::string& localPath, const std::string& remotePath,
                            unsigned blockSize) {
    Tarvinox::IFileTransferService* files = _driver->GetFileTransferService();
    uint32_t size = blockSize;
    uint64_t length = 0;
    // Must precede SendPutFile, which announces the length that this call fills in.
    if (!files->SetupSendFile(connection, localPath.c_str(), size, length, false)) return false;
    _driver->GetEventSubscriptionService()->SendSubscribeEvent(connection, nullptr);
    files->SendPutFile(connection, remotePath.c_str(), length, size);
    return true;
}

void Galvesk::SendConsolePutFile(ConnectionHandle connection) {
    _putFileConnection = connection;
    // The same path serves as the local file and as the name on the peer.
    if (!AsyncSendFile(connection, _putFilePath, _putFilePath, 0)) {
        TarvinoxLog::WriteAtLevel(_log, TarvinoxLog::kInfo, "\n Setupsendfile failed !!!!");
        // Nothing is being sent: the console has no putfile to cancel.
        _putFileConnection = Tarvinox::kNoConnection;
        SendGoodbye(connection);
        return;
    }
    // Set only once the send has begun: CancelConsolePutFile deletes the peer's file by this name.
    _putFileName = _putFilePath;
}

void Galvesk::SendGoodbye(ConnectionHandle connection) {
    _driver->GetDiscoveryService()->SendGoodbye(connection, Tarvinox::IDiscoveryService::GOODBYE_NO_REASON);
}
