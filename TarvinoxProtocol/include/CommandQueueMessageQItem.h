#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "CommandQueue.h"
#include "Message.h"

namespace Tarvinox {

/// One queued command: the bytes to send and, when it was handed over with its message,
/// a copy of that message for merging.
class CommandQueue::MessageQItem {
public:
    /// Copies the bytes and keeps a clone of `message` (may be null, or fail to clone:
    /// the item then has no message).
    MessageQItem(const std::vector<uint8_t>& bytes, const Message* message);

    const std::vector<uint8_t>& GetBuffer() const { return _buffer; }
    /// The kept copy, or null.
    const Message* GetMess() const { return _message.get(); }
    /// Takes the place of the kept message: keeps a clone and rebuilds the bytes from
    /// `message` as a command line.
    void ReplaceMessage(const Message& message);

private:
    std::vector<uint8_t> _buffer;
    std::unique_ptr<Message> _message;
};

}  // namespace Tarvinox
