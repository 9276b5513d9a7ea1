#pragma once

// The daemon's dispatcher loop. dbus-c++ closes a connection whose bus went away (a bus
// daemon stopped or restarted) as it dispatches the bus library's "Disconnected" message,
// and its loop would then wait for good on the descriptors left: the daemon would live on
// without its name, answering nobody. This loop ends instead once the connection it watches
// is lost, so that the daemon can exit and be started again.

#include <dbus-c++/dbus.h>

class ServiceDispatcher : public DBus::BusDispatcher {
public:
    ServiceDispatcher() = default;
    ServiceDispatcher(const ServiceDispatcher&) = delete;
    ServiceDispatcher& operator=(const ServiceDispatcher&) = delete;

    /// From now on the loop ends when `connection` (which must outlive the loop) is lost.
    void watch(DBus::Connection& connection) { m_connection = &connection; }
    /// Whether the loop ended because the watched connection was lost.
    bool busLost() const { return m_lost; }

    /// One turn of the loop: what the bus library queued is dispatched, then, unless the
    /// connection is lost, the loop waits for its descriptors and timers.
    void do_iteration() override;

private:
    DBus::Connection* m_connection = nullptr;
    bool m_lost = false;
};
