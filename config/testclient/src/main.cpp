// quibbet: waits until the configuration daemon answers on the system bus, then prints the
// checksum of the stored configuration document.

#include <exception>
#include <iostream>
#include <memory>
#include <string>
#include <unistd.h>

#include <dbus-c++/dbus.h>

#include "ConfigConstants.h"
#include "ConfigManagerProxy.h"

namespace {

/// Exit statuses.
struct ExitStatus {
    static constexpr int Done = 0;
    static constexpr int Failed = 1;  ///< no bus, access refused, or the checksum call failed
};

// The bus's answer to a call its policy does not let through: asking again cannot help.
const char* const kAccessDenied = "org.freedesktop.DBus.Error.AccessDenied";

bool isAccessDenied(const DBus::Error& error) {
    return error.name() && std::string(error.name()) == kAccessDenied;
}

}  // namespace

int main() {
    try {
        DBus::BusDispatcher dispatcher;
        DBus::default_dispatcher = &dispatcher;
        DBus::Connection connection = DBus::Connection::SystemBus();
        const auto proxy = std::make_shared<ConfigManagerProxy>(connection);

        for (;;) {
            std::cout << "Attempt " << 0 << std::endl;
            try {
                proxy->getVersion();
                break;
            } catch (const DBus::Error& error) {
                if (isAccessDenied(error)) {
                    std::cerr << "quibbet: the configuration daemon refused access (run as root): "
                              << error.message() << std::endl;
                    return ExitStatus::Failed;
                }
                sleep(1);
            } catch (const std::exception&) {
                sleep(1);
            }
        }

        std::cout << "Proof of concept CHECKSUM call from QBT to VNE. Checksum: " << std::flush;
        try {
            const std::string checksum = proxy->checksum(CURRENT_CONFIG_PATH);
            std::cout << checksum << std::endl;
        } catch (const std::exception& error) {
            std::cout << std::endl;
            std::cerr << "quibbet: the checksum call failed: " << error.what() << std::endl;
            return ExitStatus::Failed;
        }
        return ExitStatus::Done;
    } catch (const std::exception& error) {
        std::cerr << "quibbet: " << error.what() << std::endl;
        return ExitStatus::Failed;
    }
}
