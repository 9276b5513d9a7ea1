#pragma once

// quibbet's proxy of the daemon's object: the generated proxy of
// com.velmor.video.ConfigManager on DBUS_OBJECT_PATH of the bus name DBUS_SERVICE_NAME,
// with the broadcastMessage handler.

#include <functional>
#include <string>

#include <dbus-c++/dbus.h>

// The generated header of the same name, found on the include path (not this folder).
#include <ConfigManagerProxy.h>

class ConfigManagerProxy : public com::velmor::video::ConfigManager_proxy,
                           public DBus::ObjectProxy {
public:
    /// Called with each broadcast message, when set.
    using Callback = std::function<void(std::string)>;

    explicit ConfigManagerProxy(DBus::Connection& connection);

    /// Sets the function that receives broadcast messages.
    void setCallback(Callback callback);

    /// Handler of the signal broadcastMessage: hands the message to the callback, or says
    /// that nobody takes it.
    void broadcastMessage(const std::string& _message) override;

private:
    Callback m_callback;
};
