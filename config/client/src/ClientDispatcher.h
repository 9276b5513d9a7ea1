#pragma once

// The bus dispatcher the client library makes for itself.
//
// A plain BusDispatcher forgets a leave() that comes before its loop has started (enter()
// marks the loop running again), and leave() closes its wake-up pipe, so such a loop then
// spins on closed descriptors for ever. Here leaving is remembered: a loop asked to end
// before it started never runs, and the pipe lives as long as the dispatcher.
//
// A caller's thread that waits for a reply reads whatever arrives before it, broadcasts
// included, and leaves those queued; a plain loop sleeping in poll() would see them only at
// its next turn (up to ten seconds later). wake() makes the loop hand them on at once.

#include <dbus-c++/dbus.h>

#include <atomic>

class ClientDispatcher : public DBus::BusDispatcher {
public:
    /// Makes both ends of the wake-up pipe non-blocking.
    ClientDispatcher();
    /// Closes the wake-up pipe.
    ~ClientDispatcher();
    ClientDispatcher(const ClientDispatcher&) = delete;
    ClientDispatcher& operator=(const ClientDispatcher&) = delete;

    /// Dispatches until leave() was called, at any time before or during the loop.
    void enter() override;
    /// Ends the loop, now or before it starts; later calls do nothing.
    void leave() override;
    /// One turn: dispatches what is queued, waits for bus traffic or a wake-up, and then
    /// takes the wake-ups in, so the next wait sleeps again.
    void do_iteration() override;

    /// Has the loop dispatch queued messages now; callable from any thread, never blocks.
    void wake();

private:
    std::atomic<bool> _left{false};
};
