#pragma once

#include <string.h>

#include <cstddef>

#include "Message.h"

namespace Tarvinox {

/// The longest text kept from a field of a peer's discovery reply (an address with its
/// scope, a port, a mask, a gateway, a name, a path): more than any such field holds, and
/// small beside what 256 listed devices and 1024 connections may keep.
constexpr std::size_t kMaxShortText = 64;

/// The message's value of `name` when it has one of at most kMaxShortText bytes; null when
/// the parameter is absent or longer, so that an over-long text reads as none and is not
/// kept.
inline const char* ShortParameter(const Message& message, const char* name) {
    const char* text = message.GetParameter(name);
    return text != nullptr && strnlen(text, kMaxShortText + 1) <= kMaxShortText ? text : nullptr;
}

}  // namespace Tarvinox
