#include "FolderNavigatorService.h"

#include <json/writer.h>

#include <memory>
#include <sstream>

#include "DescriptorJsonConverter.h"
#include "Formatter.h"
#include "IStorage.h"
#include "JsonText.h"
#include "LineBytes.h"
#include "ListFolder.h"
#include "LowerCase.h"
#include "MachineParser.h"
#include "MessageBuilder.h"
#include "NavigateFolder.h"
#include "ProtocolAssert.h"
#include "RecurseFolder.h"
#include "ReplyWeight.h"

namespace Tarvinox {

namespace {

const char* const kFolderNavigatorServiceUnit = "TarvinoxProtocol/FolderNavigatorService";

/// What one listed member takes at least in a listing: its key and name, the braces, the
/// indentation and a type line.
std::size_t MemberBytes(const std::string& key, const std::string& name) {
    constexpr std::size_t kMemberBytes = 96;
    return kMemberBytes + JsonText::StringSize(key) + JsonText::StringSize(name);
}

/// At least as many bytes as the styled text of `descriptor` and its reply line take, for
/// a descriptor whose members each carry a name and their type at most (as the storage
/// makes them): weighed before the text is written.
std::size_t ListingBytes(const Descriptor::Object& descriptor) {
    std::size_t bytes = 2 * MemberBytes(descriptor._name, descriptor._name);
    const auto add = [&bytes](const auto& members) {
        for (const auto& [key, member] : members) bytes += MemberBytes(key, member ? member->_name : std::string());
    };
    add(descriptor._objects);
    add(descriptor._parameters);
    add(descriptor._commands);
    add(descriptor._arrays);
    add(descriptor._events);
    add(descriptor._configuration);
    return bytes;
}

/// Whether the listing of the node at `path` would take more than `room`, weighed from the
/// storage's members of the node without building its descriptor, and only as far as the
/// room. False also when the path names nothing: its answer is the error.
bool ListingPasses(IStorage& storage, const std::string& path, std::size_t room) {
    std::size_t bytes = 2 * MemberBytes(std::string(), std::string());
    storage.ListMembers(path.c_str(), [&bytes, room](const std::string& name) {
        bytes += MemberBytes(name, name);
        return bytes <= room;
    });
    return bytes > room;
}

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
    const IOstrelLibrary::ReplyRoom room = _ostrel->RoomForReply(data.Source());
    const auto refuse = [&]() {
        _ostrel->SendDataToPeer(data.Source(),
                                LineBytes(ReplyWeight::ErrorLine(ReplyWeight::Refusal(room).c_str(), nullptr, room)));
    };
    // The listing is weighed before it is built, as far as the room: a line asking for
    // one past it costs its weighing, not its building.
    if (_storage != nullptr && ListingPasses(*_storage, path, room.bytes)) return refuse();
    const std::unique_ptr<Descriptor::Object> descriptor(
        _storage != nullptr ? _storage->GetDescriptorForPath(path.c_str(), 0) : nullptr);
    if (descriptor) {
        // The descriptor may list more than the storage's members: weighed again.
        if (ListingBytes(*descriptor) > room.bytes) return refuse();
        // A node whose descriptor says nothing is still an object.
        Json::Value json(Json::objectValue);
        Descriptor::JsonConverter().objectToJson(json, descriptor.get());
        std::ostringstream listing;
        listing << json;
        // A descriptor document in the model may say more of its members than the weighing.
        if (listing.str().size() + 8 > room.bytes) return refuse();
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
    PELSTROM_ASSERT(path != nullptr, kFolderNavigatorServiceUnit, "path != NULL");
    message.SetParameter("path", path);
    _ostrel->SendDataToPeer(connection, LineBytes(BuildMessage(message, true)));
}

}  // namespace Tarvinox
