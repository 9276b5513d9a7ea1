#pragma once

#include <boost/asio/ip/udp.hpp>
#include <boost/signals2/connection.hpp>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "BinaryBlockReceiver.h"
#include "ForwardTable.h"
#include "IConnectionContextOwner.h"
#include "IOstrelLibrary.h"
#include "IOstrelLibraryOwner.h"
#include "ISignalObserver.h"
#include "MessageSignalMap.h"
#include "TarvinoxLoggable.h"
#include "TarvinoxProtocol.h"
#include "TextBlockReceiver.h"

namespace Tarvinox {

/// The packet dispatcher: the one object between the transport and the services. It
/// frames each connection's received text into lines, turns every complete line into the
/// message of its command word and raises it on the signal a service registered, collects
/// the text and binary blocks a command announces, answers unknown words, and forwards
/// messages along the routes it learnt. Every entry point runs on the transport's event
/// loop thread. Created with new; Stop() deletes it.
class OstrelLibraryOwner : public IOstrelLibraryOwner,
                           public ISignalObserver<IOstrelSignals::Packet>,
                           public ISignalObserver<MessageSignalData>,
                           public ISignalObserver<IOstrelSignals::ConnectionResult>,
                           public IConnectionContextOwner,
                           public TarvinoxProtocol,
                           public virtual TarvinoxLoggable {
public:
    /// The largest block a command may announce; larger announcements are ignored.
    static constexpr uint64_t kMaxBlockSize = 1048576;
    /// How much of a refused line its error answer quotes.
    static constexpr size_t kQuotedLineLength = 256;
    /// How long the requests of one JSON-RPC text may run: those whose turn comes later
    /// are refused unrun with kBatchTooLong, so that a batch of heavy requests keeps the
    /// other connections waiting no longer than a heavy line.
    static constexpr std::chrono::milliseconds kBatchWork{500};
    /// The answer to a request of a JSON-RPC text refused for its text's work.
    static const char* const kBatchTooLong;

    /// `defaultObserver` (not owned, may be null) receives every reply that reaches the
    /// dispatcher's own observer. Registers the dispatcher's own command words.
    explicit OstrelLibraryOwner(ISignalObserver<MessageSignalData>* defaultObserver);
    OstrelLibraryOwner(const OstrelLibraryOwner&) = delete;
    OstrelLibraryOwner& operator=(const OstrelLibraryOwner&) = delete;

    // IOstrelLibraryOwner
    bool Start(IOstrelLibrary* library, const char* name) override;
    void Stop() override;
    MessageHandlerArgs* CurrentMessageArgs() override { return _currentArgs; }
    void EraseInfo(MessageSignalData& data) override;

    // IBasicSignals, IBatchSignals
    Signal<MessageSignalData>& UnrecognizedSignal() override { return _unrecognizedSignal; }
    Signal<MessageSignalData>& ErrorReplySignal() override { return _errorReplySignal; }
    Signal<MessageSignalData>& RebootSignal() override { return _rebootSignal; }
    Signal<MessageSignalData>& BatchSignal() override { return _batchSignal; }

    // ICombineMessageSignalMaps
    bool SetMessageSignalFactory(const MessageSignalFactory& entry) override;
    void RemoveMessageSignalFactory(const char* command) override;
    void SetRawTextSink(IRawTextSink* sink) override { _rawTextSink = sink; }
    void SetRawBinarySink(IRawBinarySink* sink) override { _rawBinarySink = sink; }
    void SetReplyHandler(const char* command, ISignalObserver<MessageSignalData>* observer) override;
    IBatchSignals* GetBatchSignalMap() override { return this; }

    // IResponder
    void Respond(ResponseSignalData& response) override;

    // IJSONModeConverter
    bool GetMode(void* connection, const IJSONMessageInfo*& info) override;
    std::string ConvertToJSON(const std::string& text, const IJSONMessageInfo* info) override;

    // IReportInterface: the converter for "IJSONModeConverter", the dispatcher for
    // "IOstrelLibraryOwner", null otherwise (exact case).
    void* Implements(const char* name) const override;

    // IForwardMessageService: sends a message that names further targets on the
    // connection recorded for its source paths, with its forward header; dropped when
    // there is none.
    void ForwardMessage(const Message* message) override;

    // IConnectionContextOwner: the line parse state of each connection.
    std::shared_ptr<Context> getContext(void* connection) override;
    void clearContext(void* connection) override;

    // IProtocol
    /// Dispatches one complete line: builds its message and raises it; records a block
    /// announced on a reliable connection.
    void MessageReceived(void* connection, bool reliable, const std::string& text,
                         const boost::asio::ip::udp::endpoint& sender) override;
    /// Adds bytes to the connection's pending binary block (at most the bytes still
    /// missing); nothing without one.
    void BinaryReceived(void* connection, const std::vector<uint8_t>& bytes) override;
    /// Answers the dropped line with an Error reply of the budget's refusal, quoting its word.
    void LineOverBudget(void* connection, const std::string& word) override;

    /// Every packet of the transport: to the pending binary block, the pending text
    /// block, or the line framing.
    void SignalRaised(IOstrelSignals::Packet& packet) override;
    /// The dispatcher's own observer of "unrecognized" and "Batch": answers unknown words
    /// on reliable connections, hands replies to the default observer, and learns routes
    /// from discovery replies.
    void SignalRaised(MessageSignalData& data) override;
    /// Connection events: a closed or rejected connection loses everything kept for it.
    void SignalRaised(IOstrelSignals::ConnectionResult& result) override;

    /// The line of `message` written with the MachineParser; no line feed.
    std::string BuildMessage(const Message& message, bool isCommand) const;
    /// True while a binary block is pending on the connection.
    bool GetBinaryMode(void* connection) const;
    /// The routes learnt so far.
    const ForwardTable& GetForwardTable() const { return _forwardTable; }
    /// The number of connections with a line parse state.
    std::size_t ContextCount() const { return _contexts.size(); }

private:
    ~OstrelLibraryOwner() override;

    /// Registers "Batch", "unrecognized", "Error" and "reboot".
    void PopulateMessageMap();
    void AttachCallbacks();
    void DetachCallbacks();
    /// Takes bytes of a pending binary block; the count taken. Hands a complete block to
    /// the sink.
    size_t ReceiveBinary(void* connection, const uint8_t* data, size_t size);
    /// Logs that a block of `kind` being received outgrew the device's budget and is dropped.
    void LogDropped(const char* kind);
    /// Hands a complete text block to the sink and, when it holds JSON, converts its
    /// JSON-RPC requests into lines of the connection.
    void CompleteTextBlock(void* connection, bool reliable, const std::shared_ptr<TextBlockReceiver>& receiver);
    /// Records the block that the dispatched line announced.
    void AcceptAnnouncement(void* connection, const MessageHandlerArgs& args);
    /// Writes the line with one line feed to the connection.
    void Send(void* connection, const std::string& line);
    /// Answers an unknown command word.
    void AnswerUnrecognized(MessageSignalData& data);
    /// Answers a line that was refused unhandled with an Error reply (reliable
    /// connections only).
    void AnswerRefusal(void* connection, bool reliable, const std::string& reason, const std::string& text);
    /// Sends the Error reply of a refused line, quoting its start.
    void SendRefusal(void* connection, const std::string& reason, const std::string& text);
    /// Whether the converted request `text` of a JSON-RPC text is refused unrun: its text's
    /// work is spent, or its connection has no room left for a reply (its work would be
    /// thrown away). A refused one is answered.
    bool RefuseConverted(void* connection, const std::string& text);
    /// Learns the route of a discovery reply over a reliable connection.
    void LearnRoute(MessageSignalData& data);
    /// Hands the replies raised on the signal of `word` (lower-cased, registered) to
    /// its reply handler, behind the observers connected so far; once per word.
    void ConnectReplyHandler(const std::string& word);

    IOstrelLibrary* _library;                             ///< not owned; null until Start
    MessageSignalMap _messageMap;                         ///< every registered command word
    ISignalObserver<MessageSignalData>* _defaultObserver;  ///< not owned; may be null
    boost::signals2::connection _packetConnection;
    std::map<void*, std::shared_ptr<TextBlockReceiver>> _textBlocks;  ///< at most one per connection
    IRawTextSink* _rawTextSink;                                      ///< not owned
    std::map<void*, BinaryBlockReceiver> _binaryBlocks;              ///< at most one per connection
    IRawBinarySink* _rawBinarySink;                                  ///< not owned
    std::map<void*, std::shared_ptr<Context>> _contexts;             ///< line parse states
    ForwardTable _forwardTable;
    MessageHandlerArgs* _currentArgs;  ///< the line being dispatched; null otherwise
    /// When the requests of the JSON-RPC text being converted stop being run.
    std::chrono::steady_clock::time_point _batchEnds;
    std::size_t _batchRefused = 0;  ///< requests of that text refused unrun
    Signal<MessageSignalData> _batchSignal;
    Signal<MessageSignalData> _unrecognizedSignal;
    Signal<MessageSignalData> _errorReplySignal;
    Signal<MessageSignalData> _rebootSignal;
    boost::signals2::connection _unrecognizedConnection;
    boost::signals2::connection _batchConnection;
    boost::signals2::connection _connectionResultConnection;
    std::map<std::string, boost::signals2::connection> _replyConnections;  ///< by lower-cased word
};

}  // namespace Tarvinox
