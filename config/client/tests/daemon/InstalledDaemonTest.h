#pragma once

// Fixture of the client library's tests against the installed daemon and the real sinks on
// the sandbox's system bus: each test gets the device's files in a known state, the stored
// document reset to the factory document, a freshly started daemon and the process's bus
// client. What the sinks write is read back from the system's own paths.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <json/value.h>

#include "DaemonProcess.h"
#include "cmAPI.h"

namespace quessae2e {

class InstalledDaemonTest : public testing::Test {
protected:
    /// The files the sinks write before any change: stale contents a sink must replace.
    static constexpr const char* OLD_HOSTNAME = "old-name\n";
    static constexpr const char* OLD_INTERFACES = "# old\n";
    static constexpr const char* OLD_RESOLVER = "nameserver 192.0.2.53\n";

    void SetUp() override;
    /// The daemon must still run (a crash in a test fails it); it is then stopped.
    void TearDown() override;

    /// The whole content of a file; the empty text when it cannot be read.
    static std::string readFile(const std::string& path);
    /// Replaces a file (a link in its place is removed first, never followed).
    static void writeFile(const std::string& path, const std::string& content);
    static bool exists(const std::string& path);
    /// Permission bits of a file, or -1 when it does not exist.
    static int modeOf(const std::string& path);
    /// Parses a JSON text (a test failure and null when it does not parse).
    static Json::Value parse(const std::string& text);
    /// The data the daemon stored for `sink` in /etc/json/current.json.
    static Json::Value storedData(const std::string& sink);
    /// The command lines the sandbox's recording fakes wrote since the last clear.
    static std::vector<std::string> commands();
    static void clearCommands();

    std::unique_ptr<zqtest::DaemonProcess> daemon;
    cmAPI* api = nullptr;
};

}  // namespace quessae2e
