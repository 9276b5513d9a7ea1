#include "TestBusPolicy.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <stdexcept>
#include <string>

#include "SandboxGuard.h"

namespace quessatest {

namespace {

// Test-only: the installed product's policy (owner 65534, callers root) is the daemon's
// business. This one lets the tests, which run as root, play both parts.
const char* const kPolicyPath = "/etc/dbus-1/system.d/zq-test-quessa-fake-service.conf";
const char* const kPolicy =
    "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
    " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
    "<busconfig>\n"
    "  <policy user=\"root\">\n"
    "    <allow own=\"com.velmor.video.ConfigManager\"/>\n"
    "    <allow send_destination=\"com.velmor.video.ConfigManager\"/>\n"
    "  </policy>\n"
    "</busconfig>\n";
const char* const kReload =
    "dbus-send --system --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus "
    "org.freedesktop.DBus.ReloadConfig >/dev/null";

}  // namespace

void installTestBusPolicy() {
    static std::once_flag once;
    std::call_once(once, [] {
        zqtest::requireSandbox("the test bus policy");
        std::ofstream(kPolicyPath) << kPolicy;
        if (std::system(kReload) != 0) {
            throw std::runtime_error("the system bus did not reload its configuration");
        }
    });
}

}  // namespace quessatest
