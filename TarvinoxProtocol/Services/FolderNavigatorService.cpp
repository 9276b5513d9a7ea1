#include "FolderNavigatorService.h"

#include <json/writer.h>

#include <memory>
#include <sstream>

#include "DescriptorJsonConverter.h"
#include "Formatter.h"
#include "IStorage.h"
#include "LineBytes.h"
#include "ListFolder.h"
#include "LowerCase.h"
#include "MachineParser.h"
#include "MessageBuilder.h"
#include "NavigateFolder.h"
#include "ProtocolAssert.h"
#include "RecurseFolder.h"

namespace Tarvinox {

namespace {

const char* const kUnit = "TarvinoxProtocol/FolderNavigatorService";

}  // namespace

const char* const FolderNavigatorService::kPathNotFound = "Path not found.";

FolderNavigatorService::FolderNavigatorService(IOstrelLibrary* transport, IStorage* storage)
    : BuildSendMessage(transport), _storage(storage) {
    _listFolderConnection = ListFolderSignal().Connect(static_cast<ISignalObserver<MessageSignalData>*>(this));
    _messageMap.SetMessageSignalFactory(
        MessageSignalFactory("cd", &_navigateFolderSignal, CreateNavigateFolder, nullptr));
    _messageMap.SetMessageSignalFactory(MessageSignalFactory("ls", &_listFolderSignal, CreateListFolder, nullptr));
    _messageMap.SetMessageSignalFactory(
        MessageSignalFactory("rls", &_recurseFolderSignal, CreateRecurseFolder, nullptr));
}

FolderNavigatorService::~FolderNavigatorService() {
    _listFolderSignal.Disconnect(_listFolderConnection);
}

void FolderNavigatorService::GiveMessageMapToMessageReceiver(ICombineMessageSignalMaps* receiver) {
    GiveEntriesTo(receiver);
}

void FolderNavigatorService::SignalRaised(MessageSignalData& data) {
    const Message* message = data.Command();
    if (message == nullptr || message->GetIsReply() || LowerCase(message->CommandName()) != "ls") return;
    const std::string path = HasValue(message, "path") ? message->GetParameter("path") : "";
    ListFolder reply;
    const std::unique_ptr<Descriptor::Object> descriptor(
        _storage != nullptr ? _storage->GetDescriptorForPath(path.c_str(), 0) : nullptr);
    if (descriptor) {
        Json::Value json;
        Descriptor::JsonConverter().objectToJson(json, descriptor.get());
        std::ostringstream listing;
        listing << json;
        reply.SetListing(listing.str());
    } else {
        reply.SetParameter("path", path.c_str());
        reply.SetParameter("error", kPathNotFound);
    }
    BuildAndSendMessage(data.Source(), reply, false);
}

void FolderNavigatorService::SendNavigateFolder(ConnectionHandle connection, const char* path) {
    NavigateFolder message;
    BuildSendMessageWorker(connection, path, message);
}

void FolderNavigatorService::SendListFolder(ConnectionHandle connection, const char* path) {
    ListFolder message;
    BuildSendMessageWorker(connection, path, message);
}

void FolderNavigatorService::SendRecurseFolder(ConnectionHandle connection, const char* path) {
    RecurseFolder message;
    BuildSendMessageWorker(connection, path, message);
}

std::string FolderNavigatorService::BuildMessage(const Message& message, bool isCommand) const {
    MachineParser parser;
    Formatter formatter(parser);
    MessageBuilder builder(formatter);
    return builder.BuildMessage(message, isCommand);
}

void FolderNavigatorService::BuildSendMessageWorker(ConnectionHandle connection, const char* path,
                                                    Message& message) {
    PELSTROM_ASSERT(path != nullptr, kUnit, "path != NULL");
    message.SetParameter("path", path);
    _ostrel->SendDataToPeer(connection, LineBytes(BuildMessage(message, true)));
}

}  // namespace Tarvinox
