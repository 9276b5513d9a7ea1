#pragma once

// GCC 12 reports a false "may be used uninitialized" inside the slot-group ordering of
// signals2 wherever a connect is inlined; the library code is sound.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <boost/signals2/connection.hpp>
#include <boost/signals2/signal.hpp>

#include <functional>
#include <map>
#include <mutex>

#include "ISignalObserver.h"

namespace Tarvinox {

/// An event source: observers and plain functions connected to it are called in
/// connection order, on the raising thread, with the same payload (an observer may change
/// it; later ones see the change). Connecting and disconnecting may happen on any thread.
template <typename T>
class Signal {
public:
    Signal() = default;
    Signal(const Signal&) = delete;
    Signal& operator=(const Signal&) = delete;

    /// Connects the observer behind those already connected; keep the connection to
    /// detach it later.
    boost::signals2::connection Connect(ISignalObserver<T>* observer) {
        boost::signals2::connection connection =
            _signal.connect([observer](T& data) { observer->SignalRaised(data); });
        std::lock_guard<std::mutex> lock(_mutex);
        _observers[connection] = observer;
        return connection;
    }

    /// Connects a function behind those already connected.
    boost::signals2::connection Connect(std::function<void(T&)> function) {
        return _signal.connect(std::move(function));
    }

    /// Detaches one connection made by Connect.
    void Disconnect(const boost::signals2::connection& connection) {
        connection.disconnect();
        std::lock_guard<std::mutex> lock(_mutex);
        _observers.erase(connection);
    }

    /// Detaches every connection of `observer`.
    void Disconnect(ISignalObserver<T>* observer) {
        std::lock_guard<std::mutex> lock(_mutex);
        for (auto it = _observers.begin(); it != _observers.end();) {
            if (it->second == observer) {
                it->first.disconnect();
                it = _observers.erase(it);
            } else {
                ++it;
            }
        }
    }

    /// Calls everything connected, in connection order, before returning.
    void Raise(T& data) { _signal(data); }

private:
    boost::signals2::signal<void(T&)> _signal;
    std::map<boost::signals2::connection, ISignalObserver<T>*> _observers;  ///< not owned
    std::mutex _mutex;  ///< guards _observers
};

}  // namespace Tarvinox

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
