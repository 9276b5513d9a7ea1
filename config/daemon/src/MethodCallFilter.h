#pragma once

// The first look at every message the daemon's bus connection receives, before dbus-c++
// looks it up. dbus-c++ cannot take a method call without an interface header (it builds a
// string from the missing name and throws), and it lets anything but its own DBus::Error
// that a method throws run out through the bus library into the dispatcher loop, which then
// ends. So this filter refuses a call without an interface with an error reply, and
// dispatches the calls of the service object itself, catching whatever one of them throws:
// the caller gets an error reply and the loop goes on with the next message. A method that
// waits for something outside the daemon takes over its own reply (defer) and answers it
// later, so that the loop serves other calls meanwhile.

#include <functional>
#include <string>

#include <dbus-c++/dbus.h>

class MethodCallFilter {
public:
    /// The adaptor of the interface named, or null when the object has none of that name.
    using InterfaceLookup = std::function<DBus::InterfaceAdaptor*(const std::string& name)>;

    /// Adds itself as a filter of `connection`; the method calls to `path` whose interface
    /// `lookup` finds are dispatched by it. Messages it does not take go on to dbus-c++.
    MethodCallFilter(DBus::Connection& connection, std::string path, InterfaceLookup lookup);
    /// Removes the filter from the connection.
    ~MethodCallFilter();
    MethodCallFilter(const MethodCallFilter&) = delete;
    MethodCallFilter& operator=(const MethodCallFilter&) = delete;

    /// Takes over the reply to the call being dispatched, from its method on the
    /// dispatcher thread: no reply is sent for it when the method returns or throws, and
    /// `call` becomes a copy to answer() later. False, `call` left alone, outside a dispatch.
    bool defer(DBus::CallMessage& call);
    /// Answers `call` with what `write` puts into the reply; on the dispatcher thread. Never
    /// throws.
    void answer(const DBus::CallMessage& call,
                const std::function<void(DBus::MessageIter&)>& write);

private:
    /// True when the message was answered here.
    bool filter(const DBus::Message& message);
    /// Sends the error `name` with `text` in answer to `call`; never throws.
    void answerError(const DBus::CallMessage& call, const char* name, const char* text);

    DBus::Connection m_connection;
    const std::string m_path;
    const InterfaceLookup m_lookup;
    DBus::MessageSlot m_slot;
    /// The call being dispatched, and whether its method took over its reply.
    const DBus::CallMessage* m_dispatching = nullptr;
    bool m_deferred = false;
};
