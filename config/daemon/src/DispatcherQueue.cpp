/*
 * Moves work from other threads onto the dispatcher loop through an eventfd. post appends under
 * the mutex before it writes, so drain finds the item once the loop wakes. Work posted on the
 * owner thread skips the queue and can run ahead of items still pending.
 */
#include "DispatcherQueue.h"

#include <cerrno>
#include <cstdint>
#include <exception>
#include <poll.h>
#include <sys/eventfd.h>
#include <system_error>
#include <unistd.h>
#include <utility>

#include <dbus-c++/dbus.h>

#include "ZqLogger.h"

namespace {

CZqLogger logger("Corvane");

}  // namespace

DispatcherQueue::DispatcherQueue(DBus::BusDispatcher& dispatcher)
    : m_owner(std::this_thread::get_id()) {
    m_wakeup = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (m_wakeup < 0) throw std::system_error(errno, std::generic_category(), "eventfd");
    // The watch enters itself in the dispatcher's list and leaves it when deleted.
    m_watch = std::make_unique<DBus::DefaultWatch>(m_wakeup, POLLIN, &dispatcher);
    m_watch->ready =
        new DBus::Callback<DispatcherQueue, void, DBus::DefaultWatch&>(this, &DispatcherQueue::drain);
}

DispatcherQueue::~DispatcherQueue() {
    // Goes before the close, so the dispatcher never holds a watch on a closed descriptor.
    m_watch.reset();
    close(m_wakeup);
}

void DispatcherQueue::post(std::function<void()> work) {
    if (std::this_thread::get_id() == m_owner) {
        run(work);
        return;
    }
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_pending.push_back(std::move(work));
    }
    const uint64_t one = 1;
    while (write(m_wakeup, &one, sizeof one) < 0 && errno == EINTR) {
    }
}

void DispatcherQueue::drain(DBus::DefaultWatch&) {
    // Three posts before a wake-up add up to 3, which one read resets to zero.
    uint64_t count = 0;
    while (read(m_wakeup, &count, sizeof count) < 0 && errno == EINTR) {
    }
    std::deque<std::function<void()>> ready;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        // The work then runs without the lock, so other threads can post meanwhile.
        ready.swap(m_pending);
    }
    for (const std::function<void()>& work : ready) run(work);
}

void DispatcherQueue::run(const std::function<void()>& work) {
    try {
        work();
    } catch (const std::exception& error) {
        logger.zqError("Corvane queued work failed: %s", error.what());
    }
}
