#include "BroadcastListener.h"

#include <chrono>
#include <stdexcept>

#include <dbus/dbus.h>

#include "ConfigConstants.h"

namespace zqtest {

namespace {

const char* const kSignal = "broadcastMessage";

}  // namespace

BroadcastListener::BroadcastListener() {
    const std::string rule = "type='signal',interface='" + DBUS_SERVICE_NAME + "',member='" +
                             kSignal + "'";
    DBusError error;
    dbus_error_init(&error);
    // Blocking: once it returns, the bus routes every later broadcast here.
    dbus_bus_add_match(_bus.get(), rule.c_str(), &error);
    if (dbus_error_is_set(&error)) {
        const std::string why = error.message;
        dbus_error_free(&error);
        throw std::runtime_error("BroadcastListener: " + why);
    }
}

std::vector<std::string> BroadcastListener::receive(size_t atLeast, int timeoutMs) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    std::vector<std::string> messages;
    for (;;) {
        while (DBusMessage* message = dbus_connection_pop_message(_bus.get())) {
            const char* text = nullptr;
            if (dbus_message_is_signal(message, DBUS_SERVICE_NAME.c_str(), kSignal) &&
                dbus_message_get_args(message, nullptr, DBUS_TYPE_STRING, &text,
                                      DBUS_TYPE_INVALID))
                messages.emplace_back(text);
            dbus_message_unref(message);
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (messages.size() >= atLeast || left <= 0) break;
        if (!dbus_connection_read_write(_bus.get(), static_cast<int>(left))) break;
    }
    return messages;
}

}  // namespace zqtest
