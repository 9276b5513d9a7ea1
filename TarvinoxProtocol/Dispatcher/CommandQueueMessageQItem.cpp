#include "CommandQueueMessageQItem.h"

namespace Tarvinox {

CommandQueue::MessageQItem::MessageQItem(const std::vector<uint8_t>& bytes, const Message* message)
    : _buffer(bytes), _message(message != nullptr ? message->Clone() : nullptr) {}

void CommandQueue::MessageQItem::ReplaceMessage(const Message& message) {
    _message.reset(message.Clone());
    _buffer = CommandBytes(message);
}

}  // namespace Tarvinox
