#pragma once

#include <string>

namespace Tarvinox {

/// The command words that a datagram arriving on the transport's wildcard UDP socket (the
/// second socket, open only when the listener has an address of its own) may carry, as a
/// command or as a reply: discovery and the few device-setup words. Everything else
/// (get, set, setconfig and the rest) is answered only on the listener's own address.
/// Case-insensitive; one leading "@" is skipped.
bool IsOpenDatagramWord(const std::string& word);

/// The command words of a file or parameter transfer ("putfile", "getfile", "block",
/// "cancelputfile", "ParameterSync"): a transfer needs a connection, since on a datagram
/// socket any sender could start, advance or take over one, and a short datagram would
/// bring file data to a forged address. No datagram socket serves them. Case-insensitive;
/// one leading "@" is skipped.
bool IsConnectionWord(const std::string& word);

}  // namespace Tarvinox
