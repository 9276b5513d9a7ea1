#pragma once

#include <boost/signals2/connection.hpp>

#include <string>

#include "BuildSendMessage.h"
#include "IFolderNavigatorService.h"
#include "IFolderNavigatorSignals.h"
#include "IGiveMessageMapToMessageReceiver.h"
#include "IServiceBaseImpl.h"
#include "ISignalObserver.h"

namespace Tarvinox {

class IStorage;

/// Shows a peer the structure of the model: "ls" answers the descriptor of the node at
/// its path. "cd" and "rls" are only raised for other observers; no current folder is
/// kept. Runs on the IO thread; keeps nothing between messages.
class FolderNavigatorService : public IServiceBaseImpl<IFolderNavigatorService>,
                               public IFolderNavigatorSignals,
                               public IGiveMessageMapToMessageReceiver,
                               public ISignalObserver<MessageSignalData>,
                               public BuildSendMessage {
public:
    /// The error of an "ls" whose path has no descriptor.
    static const char* const kPathNotFound;

    /// Neither is owned; `transport` must not be null.
    FolderNavigatorService(IOstrelLibrary* transport, IStorage* storage);
    ~FolderNavigatorService() override;
    FolderNavigatorService(const FolderNavigatorService&) = delete;
    FolderNavigatorService& operator=(const FolderNavigatorService&) = delete;

    Signal<MessageSignalData>& ListFolderSignal() override { return _listFolderSignal; }
    Signal<MessageSignalData>& RecurseFolderSignal() override { return _recurseFolderSignal; }
    Signal<MessageSignalData>& NavigateFolderSignal() override { return _navigateFolderSignal; }
    void GiveMessageMapToMessageReceiver(ICombineMessageSignalMaps* receiver) override;
    /// Answers an "ls" command; replies and other words get nothing.
    void SignalRaised(MessageSignalData& data) override;

    void SendNavigateFolder(ConnectionHandle connection, const char* path) override;
    void SendListFolder(ConnectionHandle connection, const char* path) override;
    void SendRecurseFolder(ConnectionHandle connection, const char* path) override;

    /// The message's line, as a command or a reply, without its line feed.
    std::string BuildMessage(const Message& message, bool isCommand) const;
    /// Sets "path" on `message` and sends it as a command, with its line feed, straight to
    /// the transport.
    void BuildSendMessageWorker(ConnectionHandle connection, const char* path, Message& message);

private:
    Signal<MessageSignalData> _listFolderSignal;
    Signal<MessageSignalData> _recurseFolderSignal;
    Signal<MessageSignalData> _navigateFolderSignal;
    boost::signals2::connection _listFolderConnection;  ///< of the own observer
    IStorage* _storage;                                 ///< not owned; may be null
};

}  // namespace Tarvinox
