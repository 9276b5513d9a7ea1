/*
 * Keeps a queued message's buffer registered with its holder for as long as the item has it: held
 * on construction, swapped on replacement, let go on destruction.
 */
#include "CommandQueueMessageQItem.h"

#include <utility>

namespace Tarvinox {

CommandQueue::MessageQItem::MessageQItem(SharedBytesPtr bytes, std::shared_ptr<const Message> message,
                                         std::shared_ptr<DeviceBudget::Holder> holder, DeviceBudget::Charge charge)
    : _buffer(std::move(bytes)), _message(std::move(message)), _holder(std::move(holder)), _charge(std::move(charge)) {
    // Reads the member, since bytes has already been moved from.
    if (_holder) _holder->HoldShared(*_buffer);
}

CommandQueue::MessageQItem::~MessageQItem() {
    if (_holder) _holder->LetShared(*_buffer);
}

void CommandQueue::MessageQItem::ReplaceMessage(SharedBytesPtr bytes, std::shared_ptr<const Message> message,
                                                std::size_t charged) {
    if (_holder) {
        // Must run before _buffer is reassigned, or the old bytes would stay held.
        _holder->LetShared(*_buffer);
        _holder->HoldShared(*bytes);
    }
    _buffer = std::move(bytes);
    _message = std::move(message);
    _charge.Settle(charged);
}

}  // namespace Tarvinox
