#pragma once

#include <boost/uuid/uuid.hpp>

#include <string>

#include "IOstrelSignals.h"

namespace Tarvinox {

/// The runtime's record of one live connection.
class ConnectionContext {
public:
    /// Empty records, a nil uuid, no pending action, the last-activity time now.
    ConnectionContext();

    IOstrelSignals::ConnectionResult Connection;  ///< what the transport reported, and the last activity
    boost::uuids::uuid Uuid;                      ///< the peer's id; nil until known
    std::string Text;                             ///< not set by the library
    int PendingAction;                            ///< -1: none
    bool IsAckRequired;

    /// What lookups return when there is no context; compare addresses to detect it.
    static const ConnectionContext Empty;
};

}  // namespace Tarvinox
