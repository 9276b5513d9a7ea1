#include "DbusManager.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "ClientDispatcher.h"

std::unique_ptr<DbusManager> DbusManager::_instance;
std::once_flag DbusManager::onceFlag;

void* threadRunner(void* dispatcher) {
    try {
        static_cast<DBus::BusDispatcher*>(dispatcher)->enter();
    } catch (const std::exception&) {
        // The loop is over either way; an exception must not end the process from here.
    }
    return nullptr;
}

namespace {

// A program that returns from main with the loop running takes the library down around the
// dispatch thread: the strings and loggers it reads while handing on a NameOwnerChanged or
// a broadcast are destroyed at exit, and the manager's own destructor (which ends the
// thread) comes only after them. Registered once the thread runs, this handler runs before
// the destructor of every object that existed by then.
void endDispatchingAtExit() {
    DbusManager* manager = DbusManager::getInstance();
    manager->stopDispatching();
    manager->coast();
}

}  // namespace

DbusManager::DbusManager()
    : _dispatchThread(),
      _dispatcher(nullptr),
      _connection(nullptr),
      _threadState(ThreadState::NONE),
      _joinResult(0),
      _left(false) {}

DbusManager::~DbusManager() {
    shutdown();
}

DbusManager* DbusManager::getInstance() {
    std::call_once(onceFlag, [] { _instance.reset(new DbusManager()); });
    return _instance.get();
}

DBus::Connection* DbusManager::init() {
    return init(nullptr);
}

DBus::Connection* DbusManager::init(DBus::BusDispatcher* dispatcher) {
    if (!setBusDispatcher(dispatcher, false)) return nullptr;
    // Thread support must be on before the connection exists: callers' threads and the
    // dispatch thread share it.
    DBus::_init_threading();
    if (!setBusConnection(nullptr, false)) return nullptr;
    return getBus();
}

DBus::Connection* DbusManager::init(DBus::BusDispatcher* dispatcher,
                                    DBus::Connection& connection) {
    if (!setBusDispatcher(dispatcher, false)) return nullptr;
    DBus::_init_threading();
    if (!setBusConnection(&connection, false)) return nullptr;
    return getBus();
}

bool DbusManager::setBusDispatcher(DBus::BusDispatcher* dispatcher, bool force) {
    {
        std::lock_guard<std::mutex> guard(_lock);
        if (_dispatcher != nullptr && !force) {
            std::printf("A Dbus Bus Dispatcher already set\n");
            return false;
        }
        // The bus library cannot move a connection to another dispatcher: its watches would
        // point into the destroyed one.
        if (_dispatcher != nullptr && _connection != nullptr) {
            std::printf("A Dbus Connection is bound to the Bus Dispatcher\n");
            return false;
        }
    }
    if (!awaitLoopEnd()) return false;
    std::lock_guard<std::mutex> guard(_lock);
    delete _dispatcher;
    _dispatcher = dispatcher != nullptr ? dispatcher : new ClientDispatcher();
    DBus::default_dispatcher = _dispatcher;
    _threadState = ThreadState::NONE;
    _left = false;
    return true;
}

bool DbusManager::setBusConnection(DBus::Connection* connection, bool force) {
    std::lock_guard<std::mutex> guard(_lock);
    if (_connection != nullptr && !force) {
        std::printf("A Dbus Connection already been set\n");
        return false;
    }
    DBus::Connection* fresh = connection != nullptr
                                  ? new DBus::Connection(*connection)
                                  : new DBus::Connection(DBus::Connection::SystemBus());
    delete _connection;
    _connection = fresh;
    return true;
}

DBus::Connection* DbusManager::getBus() {
    std::lock_guard<std::mutex> guard(_lock);
    return _connection;
}

int DbusManager::startDispatching() {
    std::lock_guard<std::mutex> guard(_lock);
    if (_dispatcher == nullptr) return EINVAL;
    // A left BusDispatcher has closed its wake-up pipe and cannot run its loop again.
    if (_left) return ECANCELED;
    if (_threadState != ThreadState::NONE) return 0;
    const int result = pthread_create(&_dispatchThread, nullptr, threadRunner, _dispatcher);
    if (result != 0) return result;
    _threadState = ThreadState::RUNNING;
    static const bool endsAtExit = std::atexit(endDispatchingAtExit) == 0;
    if (!endsAtExit) std::printf("The dispatch thread cannot be ended at exit\n");
    return 0;
}

void DbusManager::stopDispatching() {
    std::lock_guard<std::mutex> guard(_lock);
    if (_dispatcher == nullptr || _left) return;
    _left = true;
    try {
        _dispatcher->leave();
    } catch (const std::exception&) {
        // The wake-up write failed: the loop still ends at its next turn.
    }
}

void DbusManager::wakeDispatcher() {
    std::lock_guard<std::mutex> guard(_lock);
    if (auto* own = dynamic_cast<ClientDispatcher*>(_dispatcher)) own->wake();
}

int DbusManager::coast() {
    std::unique_lock<std::mutex> guard(_lock);
    switch (_threadState) {
    case ThreadState::NONE:
        return ESRCH;
    case ThreadState::RUNNING: {
        if (pthread_equal(pthread_self(), _dispatchThread)) return EDEADLK;
        _threadState = ThreadState::JOINING;
        const pthread_t thread = _dispatchThread;
        guard.unlock();
        const int result = pthread_join(thread, nullptr);
        guard.lock();
        _joinResult = result;
        _threadState = ThreadState::JOINED;
        _joined.notify_all();
        return result;
    }
    case ThreadState::JOINING:
        if (pthread_equal(pthread_self(), _dispatchThread)) return EDEADLK;
        _joined.wait(guard, [this] { return _threadState == ThreadState::JOINED; });
        return _joinResult;
    case ThreadState::JOINED:
        return _joinResult;
    }
    return ESRCH;
}

bool DbusManager::awaitLoopEnd() {
    stopDispatching();
    {
        std::lock_guard<std::mutex> guard(_lock);
        if (_threadState == ThreadState::RUNNING && pthread_equal(pthread_self(), _dispatchThread)) {
            return false;
        }
    }
    coast();
    return true;
}

void DbusManager::shutdown() {
    // Ended from inside a broadcast callback: the loop this thread runs in stays.
    if (!awaitLoopEnd()) return;
    std::lock_guard<std::mutex> guard(_lock);
    // The connection goes first: closing it unregisters its watches from the dispatcher.
    delete _connection;
    _connection = nullptr;
    if (DBus::default_dispatcher == _dispatcher) DBus::default_dispatcher = nullptr;
    delete _dispatcher;
    _dispatcher = nullptr;
    _threadState = ThreadState::NONE;
    _left = false;
}
