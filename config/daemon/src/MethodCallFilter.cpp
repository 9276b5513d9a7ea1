/*
 * Decides for each incoming message whether to answer it here or pass it on: filter() returns true
 * for the first and false for the second. A call for m_path goes to the adaptor that m_lookup
 * finds, and its reply or an error reply leaves through m_connection. m_dispatching and m_deferred
 * tie filter() to defer() while a method runs: once the method has called defer(), filter() sends
 * nothing for that call, and its copy is answered through answer().
 */
#include "MethodCallFilter.h"

#include <exception>
#include <utility>

#include <dbus/dbus.h>

#include "ZqLogger.h"

namespace {

CZqLogger logger("Corvane");

const char* const kNoInterface = "Method calls to this service must name their interface";
const char* const kFailed = "The method failed; the service goes on";

const char* orEmpty(const char* text) {
    return text ? text : "";
}

}  // namespace

MethodCallFilter::MethodCallFilter(DBus::Connection& connection, std::string path,
                                   InterfaceLookup lookup)
    : m_connection(connection), m_path(std::move(path)), m_lookup(std::move(lookup)) {
    // The slot owns the callback, but the callback holds a bare pointer to this object. The
    // destructor must therefore take the filter off the connection before the object is gone.
    m_slot = new DBus::Callback<MethodCallFilter, bool, const DBus::Message&>(
        this, &MethodCallFilter::filter);
    m_connection.add_filter(m_slot);
}

MethodCallFilter::~MethodCallFilter() {
    m_connection.remove_filter(m_slot);
}

bool MethodCallFilter::filter(const DBus::Message& message) {
    if (message.type() != DBUS_MESSAGE_TYPE_METHOD_CALL) return false;
    // dbus-c++ reads a method call this way itself: the classes differ in accessors only.
    const auto& call = reinterpret_cast<const DBus::CallMessage&>(message);
    const char* interface = call.interface();
    const char* member = orEmpty(call.member());
    // Checked before the path, so a call without an interface is refused for whatever object it
    // names.
    if (!interface) {
        logger.zqError("Corvane: refusing a call of %s without an interface from %s", member,
                       orEmpty(call.sender()));
        answerError(call, DBUS_ERROR_UNKNOWN_INTERFACE, kNoInterface);
        return true;
    }
    const char* path = call.path();
    // The null test comes first because comparing a string with a null pointer is undefined.
    // m_lookup runs only for calls to m_path.
    DBus::InterfaceAdaptor* adaptor = path && m_path == path ? m_lookup(interface) : nullptr;
    if (!adaptor) return false;
    m_dispatching = &call;
    m_deferred = false;
    try {
        DBus::Message reply = adaptor->dispatch_method(call);
        // Sending inside the try block means that a failure to send is handled like a failure of
        // the method.
        if (!m_deferred) m_connection.send(reply);
    } catch (const DBus::Error& error) {
        if (!m_deferred) answerError(call, error.name(), error.message());
    } catch (const std::exception& error) {
        // The exception's own text goes to the log only; the caller gets the general kFailed text,
        // whereas a DBus::Error is passed on with its name and message.
        logger.zqError("Corvane: %s.%s failed: %s", interface, member, error.what());
        if (!m_deferred) answerError(call, DBUS_ERROR_FAILED, kFailed);
    } catch (...) {
        logger.zqError("Corvane: %s.%s failed with an exception of unknown type", interface,
                       member);
        if (!m_deferred) answerError(call, DBUS_ERROR_FAILED, kFailed);
    }
    // Reached after a normal return and after a caught exception alike. The pointer refers to the
    // caller's message, so it must not outlive this call.
    m_dispatching = nullptr;
    return true;
}

bool MethodCallFilter::defer(DBus::CallMessage& call) {
    if (!m_dispatching) return false;
    call = *m_dispatching;
    m_deferred = true;
    return true;
}

void MethodCallFilter::answer(const DBus::CallMessage& call,
                              const std::function<void(DBus::MessageIter&)>& write) {
    try {
        DBus::ReturnMessage reply(call);
        DBus::MessageIter out = reply.writer();
        write(out);
        // Sent last: if write throws, the half-filled reply is dropped.
        m_connection.send(reply);
    } catch (...) {
        logger.zqError("Corvane: the reply to %s could not be sent", orEmpty(call.member()));
    }
}

void MethodCallFilter::answerError(const DBus::CallMessage& call, const char* name,
                                   const char* text) {
    try {
        m_connection.send(DBus::ErrorMessage(call, name ? name : DBUS_ERROR_FAILED, orEmpty(text)));
    } catch (...) {
        logger.zqError("Corvane: the error reply to %s could not be sent", orEmpty(call.member()));
    }
}
