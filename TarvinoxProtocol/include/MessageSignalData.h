#pragma once

#include <boost/asio/ip/udp.hpp>

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "IReportInterface.h"
#include "Message.h"

namespace Tarvinox {

/// One received message on its way through the signals. Lives for one raise; observers
/// must not keep pointers to it or to its message.
class MessageSignalData {
public:
    /// `command` is not owned by the payload; `datagramSender` is the sender of a UDP
    /// datagram (default for TCP).
    MessageSignalData(void* connection, bool reliable, const std::string& text, Message* command,
                      IReportInterface* sender,
                      const boost::asio::ip::udp::endpoint& datagramSender = boost::asio::ip::udp::endpoint());
    MessageSignalData(const MessageSignalData&) = delete;
    MessageSignalData& operator=(const MessageSignalData&) = delete;

    /// The connection handle the message came from.
    void* Source() const { return _connection; }
    /// True for TCP and TLS, false for UDP.
    bool IsReliableTransport() const { return _reliable; }
    const Message* Command() const { return _command; }
    Message* GetCommand() { return _command; }
    /// The received line: from the command word to the line end, trailing blanks removed.
    const std::string& Text() const { return _text; }
    /// The sender of the datagram that carried the message; default for TCP.
    const boost::asio::ip::udp::endpoint& Sender() const { return _datagramSender; }

    /// Deletes the current message (if any) and carries `command` instead.
    void ReplaceCommand(Message* command);

    uint64_t GetRawTextSize() const { return _rawTextSize; }
    /// Announces a text block of that many bytes after this line; 0 announces nothing.
    void SetRawTextSize(uint64_t size) { _rawTextSize = size; }
    std::vector<uint8_t>* GetRawBinary() const { return _rawBinary; }
    /// Attaches a binary block (not owned) for the observers of this raise.
    void SetRawBinary(std::vector<uint8_t>* bytes) { _rawBinary = bytes; }
    uint64_t GetRawBinarySize() const { return _rawBinarySize; }
    /// Announces a binary block of that many bytes after this line; 0 announces nothing.
    void SetRawBinarySize(uint64_t size) { _rawBinarySize = size; }

    /// The pushed sender when set, else the default sender (may be null).
    IReportInterface* GetSender() const { return _pushedSender ? _pushedSender : _defaultSender; }
    /// Sets the one pushed sender, replacing any; there is no stack.
    void PushSender(IReportInterface* sender) { _pushedSender = sender; }
    void PopSender() { _pushedSender = nullptr; }

    /// The number of payloads constructed so far in the process (not one per payload).
    uint64_t GetMessageID() const { return _messageID; }

private:
    void* _connection;
    bool _reliable;
    Message* _command;
    std::string _text;
    std::vector<uint8_t>* _rawBinary;
    IReportInterface* _defaultSender;
    IReportInterface* _pushedSender;
    uint64_t _rawTextSize;
    uint64_t _rawBinarySize;
    boost::asio::ip::udp::endpoint _datagramSender;

    static std::atomic<uint64_t> _messageID;
};

}  // namespace Tarvinox
