#pragma once

#include "Message.h"

namespace Tarvinox {

/// Sends a message that names further targets on towards them.
class IForwardMessageService {
public:
    /// The caller keeps ownership of `message`.
    virtual void ForwardMessage(const Message* message) = 0;

protected:
    ~IForwardMessageService() = default;
};

}  // namespace Tarvinox
