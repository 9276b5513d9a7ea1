#pragma once

namespace quessatest {

/// Lets root own com.velmor.video.ConfigManager and call it on the sandbox's system bus:
/// writes a test-only policy file into /etc/dbus-1/system.d and has the bus reload its
/// configuration. Done once per process; refuses (exits) outside the sandbox.
void installTestBusPolicy();

}  // namespace quessatest
