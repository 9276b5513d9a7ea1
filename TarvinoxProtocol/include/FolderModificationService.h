#pragma once

#include <boost/signals2/connection.hpp>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "FolderLookup.h"
#include "IFolderModificationService.h"
#include "IFolderModificationServiceSignals.h"
#include "IGiveMessageMapToMessageReceiver.h"
#include "IModifyStorage.h"
#include "IOstrelSignals.h"
#include "IRawBinarySink.h"
#include "IRawTextSink.h"
#include "IReportInterface.h"
#include "IServiceBaseImpl.h"
#include "ISignalObserver.h"

namespace Tarvinox {

/// Reads and writes the device's parameters by path for peers ("get", "set"), collects the
/// text and binary blocks a peer announces and delivers each on its "End", and sends the
/// same words to a peer. "MGet", "RMGet", "add" and "remove" are raised for other
/// observers; the storage serves none of them, so the service refuses them with an
/// "Error" reply. A closed connection loses its undelivered blocks and queued commands.
/// It is the dispatcher's one raw-text and raw-binary sink. Runs on the IO thread; no
/// lock.
class FolderModificationService : public IServiceBaseImpl<IFolderModificationService>,
                                  public ISignalObserver<MessageSignalData>,
                                  public IFolderModificationServiceSignals,
                                  public IRawTextSink,
                                  public IRawBinarySink,
                                  public IReportInterface,
                                  public IGiveMessageMapToMessageReceiver,
                                  public IModifyStorage,
                                  public ISignalObserver<IOstrelSignals::ConnectionResult>,
                                  public FolderLookup {
public:
    /// The error text of a refused block line, and of a block size the dispatcher would
    /// not collect.
    static const char* const kBadParameter;
    /// The error text of a word the storage has no operation for.
    static const char* const kNotSupported;

    /// `transport` (not owned) must not be null; `provider`, `replyObserver` (replies to
    /// the service's own commands go there) and `storage` (not owned) may be.
    FolderModificationService(IOstrelLibrary* transport, IConnectionContextProvider* provider,
                              ISignalObserver<MessageSignalData>* replyObserver, IStorage* storage);
    ~FolderModificationService() override;
    FolderModificationService(const FolderModificationService&) = delete;
    FolderModificationService& operator=(const FolderModificationService&) = delete;

    /// Hands the service's words to the dispatcher and makes the service its raw sinks.
    void GiveMessageMapToMessageReceiver(ICombineMessageSignalMaps* receiver) override;
    /// Replies go to the reply observer, when there is one; commands are answered.
    void SignalRaised(MessageSignalData& data) override;
    /// A closed connection loses its undelivered blocks and its queued commands.
    void SignalRaised(IOstrelSignals::ConnectionResult& result) override;

    Signal<MessageSignalData>& GetValueSignal() override { return _getValueSignal; }
    Signal<MessageSignalData>& MultiGetValueSignal() override { return _multiGetValueSignal; }
    Signal<MessageSignalData>& RecursiveMultiGetSignal() override { return _recursiveMultiGetSignal; }
    Signal<MessageSignalData>& SetValueSignal() override { return _setValueSignal; }
    Signal<MessageSignalData>& AddAttributeSignal() override { return _addAttributeSignal; }
    Signal<MessageSignalData>& RemoveAttributeSignal() override { return _removeAttributeSignal; }
    virtual Signal<MessageSignalData>& TextBlockSignal() { return _textBlockSignal; }
    Signal<MessageSignalData>& RawTextSignal() override { return _rawTextSignal; }
    virtual Signal<MessageSignalData>& BinaryBlockSignal() { return _binaryBlockSignal; }
    Signal<MessageSignalData>& RawBinarySignal() override { return _rawBinarySignal; }

    /// Keeps the connection's completed text block until its "End", replacing one not yet
    /// delivered.
    void RawTextReceived(void* connection, const std::string& text) override;
    /// Likewise for a binary block.
    void RawBinaryReceived(void* connection, const std::vector<uint8_t>& bytes) override;
    /// The signals interface for "IFolderModificationServiceSignals" (any case); else null.
    void* Implements(const char* name) const override;

    /// Answers "get" and "set" from the storage: every entry that has a name, each with
    /// its value or its error. Any other request gets the "Error" reply kNotSupported.
    void ProcessGetSetValue(MessageSignalData& data) override;
    /// Checks an "add"; one that passes gets the "Error" reply kNotSupported.
    void ProcessAddAttribute(MessageSignalData& data) override;
    /// Checks a "remove"; one that passes gets the "Error" reply kNotSupported.
    void ProcessRemoveAttribute(MessageSignalData& data) override;

    void AddValue(ConnectionHandle connection, VALUE_TYPE type, const char* path, const char* value,
                  const char* format) override;
    void RemoveValue(ConnectionHandle connection, const char* path) override;
    void SendGetValue(ConnectionHandle connection, const char* path, bool replaceable, const char* format) override;
    void SendSetValue(ConnectionHandle connection, const char* path, const char* value, bool replaceable,
                      const char* format) override;
    void SendMultiSetValue(ConnectionHandle connection, ObjectParamContainer& container, bool replaceable) override;
    void SendMultiGetValue(ConnectionHandle connection, ObjectParamContainer& container, bool replaceable) override;
    /// "TextBlock" Begin with the text's length as Size, the text and a line feed, then
    /// "TextBlock" End, in one write straight to the transport: a command queued between
    /// them would be taken for block text by the peer.
    void SendRawText(ConnectionHandle connection, const char* text) override;
    /// "BinaryBlock" Begin, the bytes and "BinaryBlock" End, in one write likewise.
    void SendRawBinary(ConnectionHandle connection, const std::vector<uint8_t>& bytes) override;

    /// Sets "path" on `message` and sends it as a command.
    void SendMGetValue(Message& message, ConnectionHandle connection, const char* path);
    /// The message carries "path"; else the "Error" reply "Path is required.". Each check
    /// answers its own failure and returns false.
    bool ValidateParams(MessageSignalData& data);
    /// ValidateParams, and the path is neither empty nor ends with "/" ("Name is
    /// required.").
    bool ValidateRemoveParams(MessageSignalData& data);
    /// ValidateRemoveParams, "value" is given ("Value is required.") and "type" is
    /// attribute, parameter, sensor or object in any case ("Specify Attribute, Parameter,
    /// Sensor, or Object.").
    bool ValidateAddParams(MessageSignalData& data);

private:
    /// "Begin" announces a block to the dispatcher, "End" delivers the connection's
    /// pending one; any other marker, and a size the dispatcher would not collect, gets
    /// the "Error" reply kBadParameter.
    void ProcessBlock(MessageSignalData& data, bool binary);
    /// Raises the pending block of the data's connection on its raw signal, then drops it.
    void DeliverBlock(MessageSignalData& data, bool binary);
    /// Sends the "Error" reply `error` (a bare text; it goes out quoted) to the request.
    void Refuse(MessageSignalData& data, const char* error);
    /// Begin with `size` as Size, `bytes` and End of a block in one write straight to the
    /// transport.
    void SendBlock(ConnectionHandle connection, Message& marker, const std::string& bytes, size_t size);

    Signal<MessageSignalData> _getValueSignal;
    Signal<MessageSignalData> _setValueSignal;
    Signal<MessageSignalData> _multiGetValueSignal;
    Signal<MessageSignalData> _recursiveMultiGetSignal;
    Signal<MessageSignalData> _addAttributeSignal;
    Signal<MessageSignalData> _removeAttributeSignal;
    Signal<MessageSignalData> _textBlockSignal;
    Signal<MessageSignalData> _rawTextSignal;
    Signal<MessageSignalData> _binaryBlockSignal;
    Signal<MessageSignalData> _rawBinarySignal;
    std::vector<boost::signals2::connection> _messageConnections;  ///< of the own observer
    boost::signals2::connection _connectionResultConnection;
    ISignalObserver<MessageSignalData>* _replyObserver;  ///< not owned; may be null
    std::map<ConnectionHandle, std::string> _pendingRawText;             ///< completed, not yet delivered
    std::map<ConnectionHandle, std::vector<uint8_t>> _pendingRawBinary;  ///< completed, not yet delivered
};

}  // namespace Tarvinox

/// A new "get", replaceable, for the command-word map.
Tarvinox::Message* CreateGetValue();
/// A new "set", replaceable, for the command-word map.
Tarvinox::Message* CreateSetValue();
