/*
 * Carries one received message with its text, connection and sender to the signal's handlers, and
 * counts the instances constructed in one process-wide atomic number.
 */
#include "MessageSignalData.h"

namespace Tarvinox {

std::atomic<uint64_t> MessageSignalData::_messageID{0};

MessageSignalData::MessageSignalData(void* connection, bool reliable, const std::string& text, Message* command,
                                     IReportInterface* sender,
                                     const boost::asio::ip::udp::endpoint& datagramSender)
    : _connection(connection),
      _reliable(reliable),
      _command(command),
      _text(text),
      _rawBinary(nullptr),
      _defaultSender(sender),
      _pushedSender(nullptr),
      _rawTextSize(0),
      _rawBinarySize(0),
      _datagramSender(datagramSender) {
    ++_messageID;
}

void MessageSignalData::ReplaceCommand(Message* command) {
    // Without this test, handing in the current command again would delete it and keep a dangling
    // pointer.
    if (command == _command) return;
    delete _command;
    _command = command;
}

}  // namespace Tarvinox
