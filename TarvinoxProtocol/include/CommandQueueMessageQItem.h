#pragma once

#include <cstddef>
#include <memory>

#include "CommandQueue.h"
#include "DeviceBudget.h"
#include "Message.h"
#include "SharedBytes.h"

namespace Tarvinox {

/// One queued command: the bytes to send, the message it was built from (when it was
/// handed over with one) for merging, and the share of the device's budget it takes as
/// output of its connection.
class CommandQueue::MessageQItem {
public:
    /// Keeps `bytes` (charged by the caller) and `message` (may be null) as they are; the
    /// connection's `holder` (may be null) counts the bytes as its own, `charge` the rest.
    MessageQItem(SharedBytesPtr bytes, std::shared_ptr<const Message> message,
                 std::shared_ptr<DeviceBudget::Holder> holder, DeviceBudget::Charge charge);
    ~MessageQItem();
    MessageQItem(const MessageQItem&) = delete;
    MessageQItem& operator=(const MessageQItem&) = delete;

    const SharedBytesPtr& GetBuffer() const { return _buffer; }
    /// The kept message, or null.
    const Message* GetMess() const { return _message.get(); }
    /// Takes the place of the kept command: `bytes` (charged by the caller) built from
    /// `message`, which is kept; the charge of the rest becomes `charged` bytes.
    void ReplaceMessage(SharedBytesPtr bytes, std::shared_ptr<const Message> message, std::size_t charged);

private:
    SharedBytesPtr _buffer;
    std::shared_ptr<const Message> _message;
    std::shared_ptr<DeviceBudget::Holder> _holder;  ///< may be null
    DeviceBudget::Charge _charge;                   ///< the entry and the kept message
};

}  // namespace Tarvinox
