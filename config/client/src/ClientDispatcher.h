#pragma once

// The bus dispatcher the client library makes for itself.
//
// A plain BusDispatcher forgets a leave() that comes before its loop has started (enter()
// marks the loop running again), and leave() closes its wake-up pipe, so such a loop then
// spins on closed descriptors for ever. Here leaving is remembered: a loop asked to end
// before it started never runs, and the pipe lives as long as the dispatcher.

#include <dbus-c++/dbus.h>

#include <atomic>

class ClientDispatcher : public DBus::BusDispatcher {
public:
    ClientDispatcher() = default;
    /// Closes the wake-up pipe.
    ~ClientDispatcher();
    ClientDispatcher(const ClientDispatcher&) = delete;
    ClientDispatcher& operator=(const ClientDispatcher&) = delete;

    /// Dispatches until leave() was called, at any time before or during the loop.
    void enter() override;
    /// Ends the loop, now or before it starts; later calls do nothing.
    void leave() override;

private:
    std::atomic<bool> _left{false};
};
