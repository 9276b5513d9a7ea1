#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "DiskRoom.h"
#include "Galvesk.h"
#include "RecordingDriver.h"
#include "SettingsVars.h"
#include "TarvinoxLog.h"
#include "TestDirectory.h"

namespace galvesktest {

/// Galvesk's settings part on a recording driver, with its members open to the tests.
class TestGalvesk : public Galvesk {
public:
    explicit TestGalvesk(Tarvinox::ITarvinoxDriver* driver) {
        _driver = driver;
        Init();
    }
    int Finalize() override { return 1; }

    /// The component's Initialize with "galvesk" and `args` as the command line.
    int Start(std::vector<std::string> args) {
        std::vector<char*> argv{programName};
        for (std::string& arg : args) argv.push_back(arg.data());
        argv.push_back(nullptr);
        return TarvinoxComponent::Initialize(static_cast<int>(argv.size() - 1), argv.data());
    }
    /// The store as Initialize leaves it before reading any source.
    void StartStore() { _config.AddSettingsSet("default"); }
    /// The stored value of `id`, or "<unset>".
    std::string Stored(unsigned int id) {
        std::string value;
        return GetSettingsVar(id, value) != 0 ? value : "<unset>";
    }
    void SetStorage(Tarvinox::IStorage* storage) { _storage = storage; }
    TarvinoxConfig& Config() { return _config; }

    using Galvesk::_broadcast;
    using Galvesk::_deviceDescriptorLocation;
    using Galvesk::_deviceName;
    using Galvesk::_discoInterval;
    using Galvesk::_discoReplyPort;
    using Galvesk::_folderPath;
    using Galvesk::_listener;
    using Galvesk::_listenerAddress;
    using Galvesk::_listenerPort;
    using Galvesk::_mode;
    using Galvesk::_proxy;
    using Galvesk::_subnet;
    using Galvesk::_tlsCertFile;
    using Galvesk::_tlsDhFile;
    using Galvesk::_tlsKeyFile;
    using Galvesk::_tlsLevel;
    using Galvesk::_eventStore;
    using Galvesk::_simulationsEnabled;

private:
    char programName[8] = "galvesk";
};

/// Runs each test in a fresh current directory, with no settings variable in the
/// environment except "Galvesk_Syslog=no" (the log must never reach this machine's
/// syslog), and puts the process log back afterwards.
class SettingsTest : public testing::Test {
protected:
    SettingsTest()
        : _level(g_Log._level),
          _directory(g_Log._directory),
          _prefix(g_Log._prefix),
          _suffix(g_Log._suffix),
          _keepDays(g_Log._keepDays),
          _keepBytes(g_Log._keepBytes) {
        ClearEnvironment();
        setenv("Galvesk_Syslog", "no", 1);
    }
    ~SettingsTest() override {
        ClearEnvironment();
        g_Log._syslog = false;
        g_Log._level = _level;
        g_Log._directory = _directory;
        g_Log._prefix = _prefix;
        g_Log._suffix = _suffix;
        g_Log._keepDays = _keepDays;
        g_Log._keepBytes = _keepBytes;
        // The disk settings reach the process's rule: the next test starts without them.
        DiskRoom::Device().SetReserve(DiskRoom::kDefaultReservePercent);
        DiskRoom::Device().SetTotal(0, std::string());
    }

    static void ClearEnvironment() {
        for (const SettingsVar* var = g_SettingsVars; var->name != nullptr; ++var) {
            if (var->environmentVariable != nullptr) unsetenv(var->environmentVariable);
        }
        for (const char* variable : {"TarvinoxComponent_LogLevel", "TarvinoxComponent_LogPath",
                                     "TarvinoxComponent_LogPrefix", "TarvinoxComponent_LogSuffix",
                                     "Galvesk_LogPath"})
            unsetenv(variable);
    }

    sturmetest::TestDirectory _directoryGuard;
    RecordingDriver _driver;
    TestGalvesk _galvesk{&_driver};

private:
    unsigned int _level;
    std::string _directory;
    std::string _prefix;
    std::string _suffix;
    unsigned int _keepDays;
    std::uintmax_t _keepBytes;
};

}  // namespace galvesktest
