#pragma once

#include <string>

namespace Tarvinox {

/// The command words that a datagram arriving on the transport's wildcard UDP socket (the
/// second socket, open only when the listener has an address of its own) may carry, as a
/// command or as a reply: discovery and the few device-setup words. Everything else
/// (get, set, setconfig and the rest) is answered only on the listener's own address.
/// Case-insensitive; one leading "@" is skipped.
bool IsOpenDatagramWord(const std::string& word);

}  // namespace Tarvinox
