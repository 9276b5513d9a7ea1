#pragma once

#include <boost/signals2/connection.hpp>
#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "BatchListAliasItem.h"
#include "CommandInterfaceModel.h"
#include "ExecCommand.h"
#include "ExecuteAlias.h"
#include "FolderLookup.h"
#include "ICommandInterfaceService.h"
#include "ICommandInterfaceSignals.h"
#include "IExecCommand.h"
#include "IGiveMessageMapToMessageReceiver.h"
#include "IMessageMapLocator.h"
#include "IOstrelSignals.h"
#include "IReportInterface.h"
#include "IServiceBaseImpl.h"
#include "ISignalObserver.h"
#include "MessageSignalData.h"
#include "Signal.h"

namespace Tarvinox {

/// Serves "exec" and its preset kinds through the program's IExecCommand, keeps the
/// aliases peers define with "AddAlias" and "RemoveAlias" and runs their calls through
/// the program's ICommandInterface, answers the alias and interface listings, and sends
/// the same words to other devices. An alias belongs to the connection that defined it;
/// its name becomes a command word of the dispatcher for every connection, and stays one
/// while any connection holds the alias. Everything runs on the IO thread.
class CommandInterfaceService : public ISignalObserver<IOstrelSignals::ConnectionResult>,
                                public ISignalObserver<MessageSignalData>,
                                public IServiceBaseImpl<ICommandInterfaceService>,
                                public ICommandInterfaceSignals,
                                public IReportInterface,
                                public IGiveMessageMapToMessageReceiver,
                                public FolderLookup {
public:
    /// The most aliases one connection may hold.
    static constexpr std::size_t kMaxAliasesPerConnection = 64;
    /// The most alias words the service keeps registered with the dispatcher.
    static constexpr std::size_t kMaxAliasWords = 256;

    /// Nothing given is owned. `transport` and `keyProvider` must not be null;
    /// `replyObserver` (receives every reply of the service's words) and
    /// `messageMapLocator` (finds the dispatcher's map for alias words) may be.
    CommandInterfaceService(IOstrelLibrary* transport, ISignalObserver<MessageSignalData>* replyObserver,
                            IInterfaceKeyProvider* keyProvider, IMessageMapLocator* messageMapLocator);
    /// Disconnects everything; alias words stay with the dispatcher.
    ~CommandInterfaceService() override;
    CommandInterfaceService(const CommandInterfaceService&) = delete;
    CommandInterfaceService& operator=(const CommandInterfaceService&) = delete;

    /// A closed or refused connection loses its aliases; their words stay.
    void SignalRaised(IOstrelSignals::ConnectionResult& result) override;
    /// Every message of the service's signals, and the listings the list router hands
    /// over.
    void SignalRaised(MessageSignalData& data) override;
    void GiveMessageMapToMessageReceiver(ICombineMessageSignalMaps* receiver) override;

    // ICommandInterfaceSignals
    Signal<MessageSignalData>* AddAliasSignal() override { return &_addAliasSignal; }
    Signal<MessageSignalData>* RemoveAliasSignal() override { return &_removeAliasSignal; }
    Signal<MessageSignalData>* ExecuteAliasSignal() override { return &_executeAliasSignal; }
    Signal<MessageSignalData>* ListAliasesSignal() override { return &_listAliasesSignal; }
    Signal<MessageSignalData>* ListInterfacesSignal() override { return &_listInterfacesSignal; }
    Signal<MessageSignalData>* ExecCommandSignal() override { return &_execCommandSignal; }
    Signal<MessageSignalData>* StorePresetSignal() override { return &_storePresetSignal; }
    Signal<MessageSignalData>* RecallPresetSignal() override { return &_recallPresetSignal; }
    Signal<MessageSignalData>* ClearPresetSignal() override { return &_clearPresetSignal; }

    // ICommandInterfaceService
    void SendAddAlias(ConnectionHandle connection, const char* interfaceName, const char* interfaceVersion,
                      const char* aliasName, const char* defaultArgs) override;
    void SendRemoveAlias(ConnectionHandle connection, const char* aliasName) override;
    void SendExecuteAlias(ConnectionHandle connection, const char* aliasName,
                          const std::vector<std::string>& arguments) override;
    void SendListAliases(ConnectionHandle connection) override;
    void SendListInterfaces(ConnectionHandle connection) override;
    void SendExecCommand(ConnectionHandle connection, const char* path, const char* command,
                         const std::vector<std::string>& arguments) override;
    void SendExecCommand(ConnectionHandle connection, const char* path, const char* command,
                         const std::map<std::string, std::string>& arguments) override;
    void SendStorePreset(ConnectionHandle connection, const char* path, const char* unused) override;
    void ReplyStorePreset(ConnectionHandle connection, const char* path, const char* unused) override;
    void SendRecallPreset(ConnectionHandle connection, const char* path) override;
    void ReplyCancelPutfile(ConnectionHandle connection, const char* error) override;
    void ReplyRecallPreset(ConnectionHandle connection, const char* path) override;
    void SendClearPreset(ConnectionHandle connection, const char* path) override;
    void ReplyClearPreset(ConnectionHandle connection, const char* path) override;

    /// The signals part for "ICommandInterfaceSignals" (exact case), null otherwise.
    void* Implements(const char* name) const override;

    /// The program's executor of "exec"; null clears it.
    void SetExecCommandInterface(IExecCommand* execCommand) { _execCommand = execCommand; }
    /// As the model's.
    bool AddInterface(ICommandInterface* commandInterface) { return _model.AddInterface(commandInterface); }
    void RemoveInterface(ICommandInterface* commandInterface) { _model.RemoveInterface(commandInterface); }
    std::vector<ICommandInterface*> GetInterfaceList() const { return _model.GetInterfaceList(); }
    /// The aliases of the message's connection, sorted by name; false when it has none.
    bool BatchListAliases(MessageSignalData& data, std::vector<BatchListAliasItem>& items) const;
    /// Sends the device state word "getpresetinfo" without parameters.
    void SendGetPresetInfo(ConnectionHandle connection);
    /// The alias words this service registered with the dispatcher (lower-cased), each
    /// with the number of connections that hold its alias.
    const std::map<std::string, std::size_t>& AliasWords() const { return _aliasWords; }

private:
    /// Answers an exec-family request into `reply`; false when it carries an error.
    bool ProcessExecCommand(MessageSignalData& data, ExecCommand& reply);
    /// Adds or removes the alias of an "AddAlias" or "RemoveAlias" into `reply`; false
    /// with `error` set when the add is refused.
    bool AddRemoveOrError(MessageSignalData& data, Message& reply, std::string& error, bool add);
    /// Names the received call after the first word of its line, as the peer wrote it.
    void FixupCallParams(MessageSignalData& data);
    /// Runs an alias call into `reply`; false with `error` set when it fails.
    bool ExecuteInterface(MessageSignalData& data, ExecuteAlias& reply, std::string& error);
    /// True when the request carries `name` (non-empty unless `mayBeEmpty`); else answers
    /// the missing-parameter error.
    bool ValidateParam(MessageSignalData& data, const char* name, bool mayBeEmpty);
    /// Answers the request with an Error reply; `error` is sent within double quotes.
    void SendError(MessageSignalData& data, const std::string& error);
    /// One "list" reply per alias of the connection, or the bare listing for none.
    void AnswerListAliases(MessageSignalData& data);
    /// One "list" reply per interface in key order, or the bare listing for none.
    void AnswerListInterfaces(MessageSignalData& data);
    void SendReply(ConnectionHandle connection, const Message& message);
    void SendCommand(ConnectionHandle connection, const Message& message);
    /// A connection now holds the alias `alias`: registers its word when new. False when
    /// the word would exceed kMaxAliasWords.
    bool HoldAliasWord(const std::string& alias);
    /// A connection no longer holds the alias `alias`.
    void ReleaseAliasWord(const std::string& alias);
    /// Removes the alias word from the dispatcher when this service registered it and no
    /// connection holds it any more.
    void DropAliasWordIfUnheld(const std::string& alias);
    /// Connects the service's own observer to its nine signals.
    void AttachSignals();

    CommandInterfaceModel _model;
    IMessageMapLocator* _messageMapLocator;  ///< not owned; may be null
    IExecCommand* _execCommand = nullptr;    ///< not owned
    boost::signals2::connection _connectionResultConnection;
    Signal<MessageSignalData> _addAliasSignal;
    Signal<MessageSignalData> _removeAliasSignal;
    Signal<MessageSignalData> _executeAliasSignal;
    Signal<MessageSignalData> _listAliasesSignal;
    Signal<MessageSignalData> _listInterfacesSignal;
    Signal<MessageSignalData> _execCommandSignal;
    Signal<MessageSignalData> _storePresetSignal;
    Signal<MessageSignalData> _recallPresetSignal;
    Signal<MessageSignalData> _clearPresetSignal;
    ISignalObserver<MessageSignalData>* _replyObserver;  ///< not owned; may be null
    std::vector<boost::signals2::connection> _ownConnections;
    std::map<std::string, std::size_t> _aliasWords;  ///< words registered here: holders
};

}  // namespace Tarvinox
