#pragma once

// Hands work to the thread that runs the bus dispatcher's loop. The bus connection is
// served by that one thread; work that touches it from another thread (a broadcast from a
// firmware progress thread, say) is queued here and runs inside the loop instead.

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace DBus {
class BusDispatcher;
class DefaultWatch;
}  // namespace DBus

class DispatcherQueue {
public:
    /// Binds to `dispatcher`, whose loop the calling thread runs. Throws std::system_error
    /// when the wake-up descriptor cannot be made.
    explicit DispatcherQueue(DBus::BusDispatcher& dispatcher);
    ~DispatcherQueue();
    DispatcherQueue(const DispatcherQueue&) = delete;
    DispatcherQueue& operator=(const DispatcherQueue&) = delete;

    /// Runs `work` at once when called on the dispatcher thread; otherwise queues it and
    /// wakes the loop, which runs queued work in the order it was posted. Any thread.
    void post(std::function<void()> work);

private:
    /// Runs what is queued; called by the loop when the wake-up descriptor is readable.
    void drain(DBus::DefaultWatch& watch);
    static void run(const std::function<void()>& work);

    const std::thread::id m_owner;
    int m_wakeup = -1;
    std::mutex m_lock;
    std::deque<std::function<void()>> m_pending;
    std::unique_ptr<DBus::DefaultWatch> m_watch;
};
