// Two installed galvesk on loopback: a controller A that lists a device B in its manifest,
// sends B firmware files from its console and drives B's presets, state and file
// transfer through the console's remote commands, over plain TCP and over TLS.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <ostream>
#include <random>
#include <sstream>
#include <string>
#include <thread>

#include "ChildProcess.h"
#include "LineClient.h"
#include "Program.h"
#include "TempDir.h"
#include "TransportTestSupport.h"
#include "TestFiles.h"

namespace {

using dispatchertest::LineClient;

const char* const kGalvesk = "/usr/bin/galvesk";
const char* const kGuid = "{11111111-2222-3333-4444-555555555555}";
constexpr int kWaitMs = 30000;

/// Waits until `done` holds, polling; false when the deadline passed first.
template <typename Done>
bool Eventually(Done done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

/// The established TCP connections to B's listener 127.0.0.2:4197 (A's ends of them);
/// -1 when ss fails.
int ConnectionsToB() {
    const zqtest::ProgramResult ss = zqtest::runProgram({"ss", "-Htn", "state", "established", "dst", "127.0.0.2:4197"});
    return ss.status == 0 ? static_cast<int>(std::count(ss.output.begin(), ss.output.end(), '\n')) : -1;
}

/// The TLS files of one device.
struct TlsFiles {
    std::string cert;
    std::string key;
    std::string dh;
};

const char* const kTlsSettings[] = {"Galvesk_TlsLevel", "Galvesk_TlsCertFile", "Galvesk_TlsKeyFile",
                                    "Galvesk_TlsDhFile"};

/// Each galvesk in its own working directory: `directory` is made current for its
/// launch, with `listener` and the given broadcast setting in its environment.
class TwoDevices : public testing::Test {
protected:
    ~TwoDevices() override {
        for (const char* name : {"Galvesk_Listener", "Galvesk_Broadcast", "Galvesk_FirmwareVersion",
                                 "Galvesk_LogLevel", "Galvesk_Syslog"})
            unsetenv(name);
        EXPECT_EQ(::chdir(_previous.c_str()), 0);
    }

    /// With `tls` the device listens, and connects to other devices, at tls-level 1 with
    /// those files.
    void Launch(zqtest::ChildProcess& device, const std::string& directory, const char* listener,
                const char* firmware, const TlsFiles* tls = nullptr) {
        ASSERT_EQ(::chdir(directory.c_str()), 0);
        setenv("Galvesk_Syslog", "no", 1);
        setenv("Galvesk_Broadcast", "no", 1);
        setenv("Galvesk_LogLevel", "detail", 1);
        setenv("Galvesk_Listener", listener, 1);
        if (firmware != nullptr) setenv("Galvesk_FirmwareVersion", firmware, 1);
        if (tls != nullptr) {
            setenv("Galvesk_TlsLevel", "1", 1);
            setenv("Galvesk_TlsCertFile", tls->cert.c_str(), 1);
            setenv("Galvesk_TlsKeyFile", tls->key.c_str(), 1);
            setenv("Galvesk_TlsDhFile", tls->dh.c_str(), 1);
        }
        device.launch();
        unsetenv("Galvesk_FirmwareVersion");
        for (const char* name : kTlsSettings) unsetenv(name);
        ASSERT_TRUE(device.waitForOutput("TQD004I Networking started", 1, kWaitMs)) << device.output()
                                                                                   << device.errors();
    }

    /// Stops `device` with SIGTERM: exit status 0 and no sanitizer report.
    static void StopCleanly(zqtest::ChildProcess& device) {
        ASSERT_TRUE(device.stop());
        EXPECT_EQ(device.status(), 0) << device.output() << device.errors();
        EXPECT_EQ(device.errors().find("Sanitizer"), std::string::npos) << device.errors();
        EXPECT_EQ(device.errors().find("runtime error"), std::string::npos) << device.errors();
    }

    /// The controller's files: B in the manifest, the firmware manifest and its two files.
    void WriteControllerFiles() {
        zqtest::writeFileCreatingFolders(A("Controller/Devices/Manifest"), std::string("B,b.json,127.0.0.2,255.0.0.0,") + kGuid + "\n");
        zqtest::writeFileCreatingFolders(A("Controller/Devices/b.json"), "{}");
        zqtest::writeFileCreatingFolders(A("Controller/Firmware/JSON.txt"),
                  R"({"classname":"x","version":"2.0","device":["127.0.0.2"],)"
                  R"("files":[{"name":"fw.bin","path":"tgt"},{"name":"a.bin","path":"tgt"}],"expectedtime":"1"})");
        std::mt19937 random(42);
        std::string firmware(300 * 1024, '\0');
        for (char& byte : firmware) byte = static_cast<char>(random());
        zqtest::writeFileCreatingFolders(A("Controller/Firmware/fw.bin"), firmware);
        zqtest::writeFileCreatingFolders(A("Controller/Firmware/a.bin"), "abcde");
    }

    std::string A(const std::string& path) const { return _dirA.path() + "/" + path; }
    std::string B(const std::string& path) const { return _dirB.path() + "/" + path; }

    std::string _previous = std::filesystem::current_path().string();
    zqtest::TempDir _dirA;
    zqtest::TempDir _dirB;
    zqtest::ChildProcess _a{{kGalvesk}, true};
    zqtest::ChildProcess _b{{kGalvesk}};
};

enum class Transport { kPlain, kTls };

void PrintTo(Transport transport, std::ostream* out) { *out << (transport == Transport::kTls ? "Tls" : "Plain"); }

/// The two devices over plain TCP, or both at tls-level 1, each with a certificate and a
/// key of its own: A, the controller, takes the client role of every TLS connection it
/// opens to B, and neither verifies the other.
class TwoDevicesOver : public TwoDevices, public testing::WithParamInterface<Transport> {
protected:
    TwoDevicesOver() {
        if (!Tls()) return;
        _certificates = std::make_unique<transporttest::TestCertificates>();
        _tlsA = {_certificates->cert, _certificates->key, _certificates->dh};
        _tlsB = {_certificates->Folder() + "/b-cert.pem", _certificates->Folder() + "/b-key.pem", _certificates->dh};
        transporttest::TestCertificates::Make(_tlsB.cert, _tlsB.key, "device-two");
    }

    static bool Tls() { return GetParam() == Transport::kTls; }
    const TlsFiles* TlsOfA() const { return Tls() ? &_tlsA : nullptr; }
    const TlsFiles* TlsOfB() const { return Tls() ? &_tlsB : nullptr; }

    /// A plain TCP client of a TLS listener gets no answer and is dropped.
    static void ExpectPlainClientDropped(const std::string& address, uint16_t port) {
        LineClient client(address, port);
        EXPECT_EQ(client.RoundTrip("getdevicestate {}"), "") << address;
        EXPECT_TRUE(client.WaitClosed(std::chrono::milliseconds(kWaitMs))) << address;
    }

    std::unique_ptr<transporttest::TestCertificates> _certificates;
    TlsFiles _tlsA;
    TlsFiles _tlsB;
};

TEST_P(TwoDevicesOver, ControllerSendsFirmwareAndDrivesTheOtherDevice) {
    for (const char* folder : {"tgt", "Device/Presets", "Controller/Firmware"})
        std::filesystem::create_directories(B(folder));
    Launch(_b, _dirB.path(), "127.0.0.2:4197", "1.0", TlsOfB());
    WriteControllerFiles();
    Launch(_a, _dirA.path(), "127.0.0.1:4198", nullptr, TlsOfA());

    EXPECT_TRUE(_a.console("list devices",
                           "1  B               127.0.0.2           " + std::string(30, ' ') + kGuid + "\n", kWaitMs))
        << _a.output();

    ASSERT_TRUE(_a.console("update firmware", "file transfer success send update firmware", kWaitMs))
        << _a.output() << _b.output();
    EXPECT_TRUE(_b.waitForOutput("TQ7729I Received firmware update Tarvinox request", 1, kWaitMs)) << _b.output();
    EXPECT_TRUE(_b.waitForOutput("Galvesk::EnterFirmwareUpdateMode", 1, kWaitMs)) << _b.output();
    EXPECT_EQ(zqtest::readFile(B("tgt/a.bin")), zqtest::readFile(A("Controller/Firmware/a.bin")));
    EXPECT_EQ(zqtest::readFile(B("tgt/fw.bin")), zqtest::readFile(A("Controller/Firmware/fw.bin")));
    // a.bin was sent, and written, first.
    EXPECT_LT(std::filesystem::last_write_time(B("tgt/a.bin")), std::filesystem::last_write_time(B("tgt/fw.bin")));
    {
        LineClient client("127.0.0.2", 4197, Tls());
        const std::string expected = R"(@getdevicestate {"devicestate":"127.0.0.2:4197:Running,2.0,"})";
        std::string reply;
        EXPECT_TRUE(Eventually([&] { return (reply = client.RoundTrip("getdevicestate {}")) == expected; }))
            << reply;
    }
    if (Tls()) {
        // The exchange went over TLS: both listeners drop a plain client unanswered.
        ExpectPlainClientDropped("127.0.0.2", 4197);
        ExpectPlainClientDropped("127.0.0.1", 4198);
    }

    // The update's connection ends once B has had A's answer to its "Success" event; under
    // load that may come after the update's console line, so its end is waited for here
    // rather than counted as a connection that stays.
    const int open = 0;
    ASSERT_TRUE(Eventually([&] { return ConnectionsToB() == open; })) << ConnectionsToB();
    EXPECT_TRUE(_a.console("getdevicestate 127.0.0.2",
                           "TQ7780I getdevicestate parameter (127.0.0.2:4197:Running,2.0,)", kWaitMs))
        << _a.output();
    // Answered: A says goodbye and the connection closes.
    EXPECT_TRUE(Eventually([&] { return ConnectionsToB() == open; })) << ConnectionsToB();

    EXPECT_TRUE(_a.console("store presets 127.0.0.2 p1", "TQ7740I Received store console command", kWaitMs));
    EXPECT_TRUE(Eventually([&] { return std::filesystem::exists(B("Device/Presets/p1")); })) << _b.output();
    // (B itself ends that connection once A has answered its "Success" device-state event.)
    EXPECT_TRUE(Eventually([&] { return ConnectionsToB() == open; })) << ConnectionsToB();

    EXPECT_TRUE(_a.console("recall presets 127.0.0.2 nope",
                           "TQ7760I Received reply for event/command (ERROR: Preset file doesnot exist!! )", kWaitMs))
        << _a.output();
    // The error reply makes A end the recall's connection with a goodbye.
    EXPECT_TRUE(Eventually([&] { return ConnectionsToB() == open; })) << ConnectionsToB();

    EXPECT_TRUE(_a.writeInput("putfile \"Controller/Firmware/a.bin\" \"127.0.0.2\"\n"));
    EXPECT_TRUE(Eventually([&] { return zqtest::readFile(B("Controller/Firmware/a.bin")) == "abcde"; })) << _b.output();

    EXPECT_TRUE(_a.console("update firmwares",
                           "TQ8414E Command not recognized or invalid argument (update firmwares)", kWaitMs));

    StopCleanly(_a);
    StopCleanly(_b);
}

INSTANTIATE_TEST_SUITE_P(Transports, TwoDevicesOver, testing::Values(Transport::kPlain, Transport::kTls),
                         [](const testing::TestParamInfo<Transport>& info) {
                             return testing::PrintToString(info.param);
                         });

TEST_F(TwoDevices, ControllerWithoutManifestKnowsNoDevice) {
    zqtest::writeFileCreatingFolders(A("Controller/Firmware/JSON.txt"), "not json");
    Launch(_a, _dirA.path(), "127.0.0.1:4198", nullptr);
    EXPECT_TRUE(_a.waitForOutput("TQ8417E Manifest file open failed", 1, kWaitMs)) << _a.output();
    EXPECT_TRUE(_a.console("update firmware", "TQ7720I 0 known devices (firmware)", kWaitMs)) << _a.output();
    EXPECT_EQ(_a.output().find("TQ7727E"), std::string::npos) << _a.output();
    StopCleanly(_a);
}

TEST_F(TwoDevices, ManifestThatDoesNotParseSendsNothing) {
    zqtest::writeFileCreatingFolders(A("Controller/Devices/Manifest"), "Z,b.json,127.0.0.2,255.0.0.0,zz\n");
    zqtest::writeFileCreatingFolders(A("Controller/Devices/b.json"), "{}");
    zqtest::writeFileCreatingFolders(A("Controller/Firmware/JSON.txt"), R"({"version":"2.0","device":["127.0.0.2"])");
    Launch(_a, _dirA.path(), "127.0.0.1:4198", nullptr);
    EXPECT_TRUE(_a.waitForOutput("TQ8420E Device GUID not valid (zz)", 1, kWaitMs)) << _a.output();
    EXPECT_TRUE(_a.console("list devices", "1  Z               127.0.0.2           " + std::string(30, ' ') + "\n",
                           kWaitMs))
        << _a.output();
    EXPECT_TRUE(_a.console("update firmware", "TQ7727E Error(s) parsing json.txt file", kWaitMs)) << _a.output();
    EXPECT_EQ(_a.output().find("TQ7726E"), std::string::npos) << _a.output();
    StopCleanly(_a);
}

}  // namespace
