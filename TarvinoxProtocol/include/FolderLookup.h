#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "CommandQueue.h"
#include "ContainerFormatValue.h"
#include "FormatValuePair.h"
#include "IBuildSendMessages.h"
#include "IConnectionContextProvider.h"
#include "IStorage.h"
#include "MessageSignalData.h"
#include "MultiSetGetWorker.h"
#include "ObjectParamContainer.h"
#include "TarvinoxLoggable.h"

namespace Tarvinox {

/// The base of the services that answer parameter, folder, list, block and file requests,
/// and of the runtime: sends messages as protocol lines, translates multi-value get/set
/// messages into object parameter containers and back, and hands containers to the
/// storage.
class FolderLookup : public IBuildSendMessages, public CommandQueue, public TarvinoxLoggable {
public:
    /// `transport` (not owned) must not be null; `provider` and `storage` (not owned) may be.
    FolderLookup(IOstrelLibrary* transport, IConnectionContextProvider* provider, IStorage* storage);
    virtual ~FolderLookup();

    /// Sends BuildMessage's line with one line feed (characters after an embedded NUL are
    /// not sent): a reply straight to the transport, a command through the command queue
    /// with its message, so that it may replace a queued one of the same structure.
    void BuildAndSendMessage(ConnectionHandle connection, const Message& message, bool isCommand, IParser& parser,
                             IReportInterface* sender) override;
    std::string BuildMessage(const Message& message, bool isCommand, IParser& parser) const override;
    /// An Error reply of `error` and `originalMessage`; without the original message when
    /// the reply would not fit the connection's room with it.
    void BuildAndSendErrorMessage(ConnectionHandle connection, const char* error,
                                  const char* originalMessage) override;
    /// Answers the request of `data` with an Error reply of `error` in double quotes.
    void SendQuotedError(const MessageSignalData& data, const std::string& error);

    /// Fills `container` from the entries of a received get or set (one pair per entry
    /// that has a name; a set takes the entry's value or the empty text) and lets the
    /// storage read (`isSet` false, `expand` as given) or write them. A get reads a name
    /// in the default format once however often it is named: its reply holds it once.
    void BuildObjects(const MultiSetGetWorker::ValueMap& values, ObjectParamContainer& container, bool isSet,
                      bool expand);
    /// Adds every pair of the container to the reply, values, formats and errors as the
    /// storage left them.
    void PopulateReply(MultiSetGetWorker& reply, const ObjectParamContainer& container) const;
    /// The line of a reply of `kind`'s word that PopulateReply would fill from the
    /// container, written straight from the container into `line` when it takes at most
    /// `room` bytes with its line feed. False, having built no value past the room, when
    /// it would take more or the container overflowed (its values are not all there).
    bool BuildReply(const MultiSetGetWorker& kind, const ObjectParamContainer& container, std::size_t room,
                    std::string& line) const;
    /// Sends a reply line as BuildAndSendMessage sends a reply.
    void SendReplyLine(ConnectionHandle connection, const std::string& line);
    /// Answers the request of `data` with BuildReply's line when it fits `room`, else with
    /// an Error reply of the room's refusal; false when refused.
    bool SendReply(const MessageSignalData& data, const MultiSetGetWorker& kind, const ObjectParamContainer& container,
                   const IOstrelLibrary::ReplyRoom& room);
    /// Fills `message` from the container (values only when `isSet`) and sends it as a
    /// command.
    void SendMultiValue(ConnectionHandle connection, bool isSet, MultiSetGetWorker& message,
                        ObjectParamContainer& container);

    /// The walk of SendMultiValue: every object path of the container ...
    void ProcessObjectsIntoWorkerMessage(bool isSet, MultiSetGetWorker& message, const std::vector<std::string>& paths,
                                         ObjectParamContainer& container) const;
    /// ... every set of one object path ...
    void ProcessParamFormatValueSets(bool isSet, MultiSetGetWorker& message, std::vector<ContainerFormatValue>& sets,
                                     const std::string& path) const;
    /// ... every name of one set ...
    void ProcessFormatStringsForParam(bool isSet, MultiSetGetWorker& message, ContainerFormatValue& set,
                                      const std::vector<std::string>& names, const std::string& path) const;
    /// ... and every pair of one name becomes an entry.
    void PopulateGetSetValueMessage(bool isSet, MultiSetGetWorker& message, const std::vector<FormatValuePair>& pairs,
                                    const std::string& path, const std::string& name) const;

protected:
    IConnectionContextProvider* _connectionContextProvider;  ///< not owned; may be null
    IStorage* _storage;                                      ///< not owned; may be null

private:
    /// Logs and sends one line: a command through the command queue with its message
    /// `command`, a reply (null `command`) straight to the transport.
    void SendLine(ConnectionHandle connection, const std::string& text, const Message* command);
    /// BuildReply through a reply message.
    bool BuildReplyMessage(const MultiSetGetWorker& kind, const ObjectParamContainer& container, std::size_t limit,
                           std::string& line) const;
};

}  // namespace Tarvinox
