#pragma once

// Owner of the client's bus dispatcher, bus connection and dispatch thread: one per process.

#include <dbus-c++/dbus.h>
#include <pthread.h>

#include <condition_variable>
#include <memory>
#include <mutex>

class DbusManager {
public:
    /// The one manager of the process, created on first use; safe for concurrent callers.
    static DbusManager* getInstance();
    /// Leaves the loop, waits for the dispatch thread and releases dispatcher and connection.
    ~DbusManager();
    DbusManager(const DbusManager&) = delete;
    DbusManager& operator=(const DbusManager&) = delete;

    /// Sets the dispatcher (a new one, or the given one, which the manager then owns),
    /// switches on the bus library's thread support and opens the connection (a copy of the
    /// given one, or the system bus). Null when a dispatcher or connection was already set.
    DBus::Connection* init();
    DBus::Connection* init(DBus::BusDispatcher* dispatcher);
    DBus::Connection* init(DBus::BusDispatcher* dispatcher, DBus::Connection& connection);
    /// Takes `dispatcher` (or a new one of the library's own, whose loop may be left even
    /// before it started) and makes it the default dispatcher.
    /// Without `force` an existing one stays and the result is false; with `force` the old
    /// one's loop is left, its thread awaited and the old one destroyed first, unless a
    /// connection is bound to it (then false: the connection cannot move).
    bool setBusDispatcher(DBus::BusDispatcher* dispatcher, bool force);
    /// Stores a copy of `connection` (or the system bus when null); same rules as above.
    bool setBusConnection(DBus::Connection* connection, bool force);
    /// The stored connection, or null.
    DBus::Connection* getBus();

    /// Starts the dispatch thread on the dispatcher, once: later calls start nothing and
    /// return 0. EINVAL without a dispatcher, ECANCELED once its loop was left; otherwise
    /// the result of the thread creation. At exit the loop is left and the thread awaited
    /// before anything that existed when it started is destroyed.
    int startDispatching();
    /// Makes the dispatcher leave its loop (once); callable from any thread.
    void stopDispatching();
    /// Has the dispatch thread hand on at once the messages a caller's thread read off the
    /// bus while it waited for its reply (broadcasts, for instance). Does nothing for a
    /// dispatcher the application brought.
    void wakeDispatcher();
    /// Waits until the dispatch thread has ended and returns the join's result; ESRCH when
    /// no thread was started, EDEADLK on the dispatch thread itself. Several threads may wait.
    int coast();
    /// stopDispatching(), then waits for the dispatch thread (unless called on it) and
    /// destroys connection and dispatcher. Safe to repeat.
    void shutdown();

private:
    DbusManager();
    /// Leaves the dispatcher's loop and awaits the dispatch thread; false when called on
    /// that thread, which cannot wait for itself.
    bool awaitLoopEnd();

    enum class ThreadState { NONE, RUNNING, JOINING, JOINED };

    pthread_t _dispatchThread;           ///< meaningful once startDispatching started it
    DBus::BusDispatcher* _dispatcher;    ///< owned; null until set
    DBus::Connection* _connection;       ///< owned; null until set

    std::mutex _lock;                    ///< guards everything below and the three above
    std::condition_variable _joined;     ///< signalled when the dispatch thread was joined
    ThreadState _threadState;
    int _joinResult;
    bool _left;                          ///< the current dispatcher's loop was left

    static std::unique_ptr<DbusManager> _instance;
    static std::once_flag onceFlag;
};

/// Body of the dispatch thread: runs the dispatcher's loop until it is left.
void* threadRunner(void* dispatcher);
