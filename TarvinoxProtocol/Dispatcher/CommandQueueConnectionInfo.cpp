/*
 * Starts a connection's record idle with both times equal; _lastMessageSent must be declared
 * before _lastMessageReceived, which copies it.
 */
#include "CommandQueueConnectionInfo.h"

namespace Tarvinox {

CommandQueue::ConnectionInfo::ConnectionInfo(ConnectionHandle connection)
    : _connection(connection),
      _awaitingReply(false),
      _gatherStats(false),
      _lastMessageSent(std::chrono::system_clock::now()),
      _lastMessageReceived(_lastMessageSent),
      _feeding(false) {}

}  // namespace Tarvinox
