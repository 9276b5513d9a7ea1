#pragma once

#include "Message.h"

namespace Tarvinox {

/// The message's value of `name`, or null when it was not given.
inline const char* Given(const Message& message, const char* name) {
    return HasValue(message, name) ? message.GetParameter(name) : nullptr;
}

}  // namespace Tarvinox
