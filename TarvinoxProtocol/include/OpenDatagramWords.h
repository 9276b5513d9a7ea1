#pragma once

#include <string>

namespace Tarvinox {

/// The command words that a datagram arriving on the transport's wildcard UDP socket (the
/// second socket, open only when the listener has an address of its own) may carry, as a
/// command or as a reply: discovery and the few device-setup words. Everything else
/// (get, set, setconfig and the rest) is answered only on the listener's own address.
/// Case-insensitive; one leading "@" is skipped.
bool IsOpenDatagramWord(const std::string& word);

/// The command words that need a connection, since a datagram handle is shared by every
/// sender and never closes: those of a file or parameter transfer ("putfile", "getfile",
/// "block", "cancelputfile", "ParameterSync"; any sender could start, advance or take over
/// one, and a short datagram would bring file data to a forged address), and those that keep
/// state for their sender or answer with a stream of lines ("subscribe", "unsubscribe",
/// "subscribepoll", "unsubscribepoll", "poll", "subscribeevent", "unsubscribeevent",
/// "sublog", "unsublog", "AddAlias", "RemoveAlias"; a subscription would publish to whoever
/// sends next, and "sublog" would stream its rows to a forged address). No datagram socket
/// serves them. Case-insensitive; one leading "@" is skipped.
bool IsConnectionWord(const std::string& word);

}  // namespace Tarvinox
