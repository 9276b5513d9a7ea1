#pragma once

// For tests that drive the test device's file transfer lines: the connection that its
// connect line opens comes up on the device's IO thread, some time after the line answers.

#include <unistd.h>

#include <string>

#include "ChildProcess.h"

namespace servicestest {

/// Waits until the device's connection to the peer `uuid` is up: asks it to put a file it
/// does not have until the answer is no longer "not connected". False when the device ends
/// or 500 attempts pass.
inline bool WaitForConnection(zqtest::ChildProcess& device, const std::string& uuid) {
    const std::string line = "putfile " + uuid + " no-such-file.bin x\n";
    const std::string refused = "putfile refused no-such-file.bin";
    for (int attempt = 0; attempt < 500; ++attempt) {
        const size_t before = zqtest::occurrences(device.output(), refused);
        const size_t waiting = zqtest::occurrences(device.output(), "not connected to ");
        if (!device.writeInput(line)) return false;
        while (zqtest::occurrences(device.output(), refused) == before &&
               zqtest::occurrences(device.output(), "not connected to ") == waiting) {
            if (!device.running()) return false;
            usleep(10000);
        }
        if (zqtest::occurrences(device.output(), refused) > before) return true;
        usleep(10000);
    }
    return false;
}

}  // namespace servicestest
