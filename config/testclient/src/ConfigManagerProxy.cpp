/*
 * Binds the client's proxy to the daemon's object and bus name, and passes each broadcast on to
 * the callback last set, or prints it when there is none.
 */
#include "ConfigManagerProxy.h"

#include <iostream>
#include <utility>

#include "ConfigConstants.h"

ConfigManagerProxy::ConfigManagerProxy(DBus::Connection& connection)
    : DBus::ObjectProxy(connection, DBUS_OBJECT_PATH.c_str(), DBUS_SERVICE_NAME.c_str()) {}

void ConfigManagerProxy::setCallback(Callback callback) {
    m_callback = std::move(callback);
}

void ConfigManagerProxy::broadcastMessage(const std::string& _message) {
    // Calling an empty std::function throws, so the callback is tested first.
    if (m_callback) {
        std::cout << "User has a registered callback. Firing their cb..." << std::endl;
        m_callback(_message);
    } else {
        std::cout << "No callback has been registered. What should we do with this message >> "
                  << _message << std::endl;
    }
}
