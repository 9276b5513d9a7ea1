/*
 * Dispatches queued messages first, then checks the connection before waiting again.
 */
#include "ServiceDispatcher.h"

void ServiceDispatcher::do_iteration() {
    dispatch_pending();
    if (m_connection && !m_connection->connected()) {
        m_lost = true;
        leave();
        return;
    }
    dispatch();
}
