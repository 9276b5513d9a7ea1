/*
 * Sets the starting state of a connection context: nil id, acknowledgement required, and the
 * creation time as event time.
 */
#include "ConnectionContext.h"

#include <boost/uuid/nil_generator.hpp>

#include <ctime>

namespace Tarvinox {

const ConnectionContext ConnectionContext::Empty;

ConnectionContext::ConnectionContext() : Uuid(boost::uuids::nil_uuid()), PendingAction(-1), IsAckRequired(true) {
    Connection.eventTime = std::time(nullptr);
}

}  // namespace Tarvinox
