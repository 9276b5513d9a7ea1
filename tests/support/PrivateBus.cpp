#include "PrivateBus.h"

#include <stdexcept>
#include <string>

#include <dbus/dbus.h>

namespace zqtest {

PrivateBus::PrivateBus() {
    DBusError error;
    dbus_error_init(&error);
    _bus = dbus_bus_get_private(DBUS_BUS_SYSTEM, &error);
    if (_bus == nullptr) {
        const std::string why = error.message != nullptr ? error.message : "unknown reason";
        dbus_error_free(&error);
        throw std::runtime_error("no system bus: " + why);
    }
    // A bus that goes away ends a test with a failure, not the whole test program.
    dbus_connection_set_exit_on_disconnect(_bus, FALSE);
}

PrivateBus::~PrivateBus() {
    dbus_connection_close(_bus);
    dbus_connection_unref(_bus);
}

}  // namespace zqtest
