// The bus client (cmAPI) against the installed daemon on the sandbox's system bus:
// broadcasts reaching the registered callback, exec commands with the daemon's own replies,
// the checksum of the stored document, the partition swap, and the example program.

#include <gtest/gtest.h>

#include <dbus-c++/dbus.h>
#include <sys/mount.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "BroadcastRecord.h"
#include "CfgStatus.h"
#include "ConfigConstants.h"
#include "DataManagementCfg.h"
#include "FirmwareUpgrade.h"
#include "InstalledDaemonTest.h"
#include "Program.h"
#include "TempDir.h"
#include "VESKCfg.h"

namespace {

using quessae2e::BroadcastRecord;
using quessae2e::InstalledDaemonTest;

// What the daemon broadcasts after each updateConfig.
const std::string kUpdateBroadcast = " ***** Corvane::updateConfig ***** Broadcast";

// The CRC-32 of a file as gzip computes it (the trailer of its output holds the CRC of the
// data, least significant byte first), as decimal text.
std::string gzipCrc(const std::string& path) {
    const zqtest::ProgramResult gzip = zqtest::runProgram({"gzip", "-c", path});
    EXPECT_EQ(gzip.status, 0) << gzip.errors;
    if (gzip.output.size() < 8) return "<no gzip output>";
    uint32_t crc = 0;
    for (int i = 3; i >= 0; --i)
        crc = (crc << 8) | static_cast<unsigned char>(gzip.output[gzip.output.size() - 8 + i]);
    return std::to_string(crc);
}

class BusClientThroughDaemon : public InstalledDaemonTest {
protected:
    void SetUp() override {
        InstalledDaemonTest::SetUp();
        BroadcastRecord::clear();
    }
};

// The daemon broadcasts while it answers a change, so the broadcast arrives before the
// reply and is read by the thread that waits for it; it must still reach the callback at
// once, not at the dispatch loop's next turn.
TEST_F(BusClientThroughDaemon, BroadcastsReachTheCallbackRegisteredLastAtOnce) {
    ASSERT_EQ(api->eventSubscription("any", "any", &BroadcastRecord::first), CfgStatus::OK);
    VESKCfg identity(api);
    for (int round = 0; round < 50; ++round) {
        SCOPED_TRACE(round);
        BroadcastRecord::clear();
        ASSERT_EQ(identity.setPropValue("cam-" + std::to_string(round), "name"), CfgStatus::OK);
        EXPECT_TRUE(BroadcastRecord::waitFor(&BroadcastRecord::first, kUpdateBroadcast, 5000));
    }

    // A second subscription replaces the receiver and starts no second dispatch loop: each
    // broadcast arrives once.
    ASSERT_EQ(api->eventSubscription("other", "other", &BroadcastRecord::second), CfgStatus::OK);
    BroadcastRecord::clear();
    ASSERT_EQ(identity.setPropValue("cam-last", "name"), CfgStatus::OK);
    EXPECT_TRUE(BroadcastRecord::waitFor(&BroadcastRecord::second, kUpdateBroadcast, 5000));
    DataManagementCfg management(api);
    ASSERT_EQ(management.setLogLevel(DataManagementCfg::DMC_INFO), CfgStatus::OK);
    EXPECT_TRUE(BroadcastRecord::waitFor(
        &BroadcastRecord::second, "ExecHandler::setLogLevel setting log level to: INFO", 5000));
    EXPECT_EQ(BroadcastRecord::received(&BroadcastRecord::second),
              (std::vector<std::string>{kUpdateBroadcast,
                                        "ExecHandler::setLogLevel setting log level to: INFO"}));
    EXPECT_TRUE(BroadcastRecord::received(&BroadcastRecord::first).empty());
}

// Objects on several threads share the one client while the dispatch thread hands on the
// broadcasts of all their changes.
TEST_F(BusClientThroughDaemon, ObjectsOnSeveralThreadsShareTheClient) {
    ASSERT_EQ(api->eventSubscription("any", "any", &BroadcastRecord::first), CfgStatus::OK);
    constexpr int kRounds = 20;
    const std::vector<std::string> keys = {"name", "location", "venue"};
    std::vector<int> failures(keys.size(), 0);
    std::vector<std::thread> threads;
    for (size_t k = 0; k < keys.size(); ++k) {
        threads.emplace_back([this, &keys, &failures, k] {
            VESKCfg identity(api);
            for (int round = 0; round < kRounds; ++round)
                if (identity.setPropValue(keys[k] + "-" + std::to_string(round), keys[k]) !=
                    CfgStatus::OK)
                    ++failures[k];
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(failures, std::vector<int>(keys.size(), 0));
    VESKCfg identity(api);
    EXPECT_EQ(identity.getDeviceName(), "name-19");
    EXPECT_EQ(identity.getDeviceLocation(), "location-19");
    EXPECT_EQ(identity.getVenueName(), "venue-19");
    EXPECT_TRUE(BroadcastRecord::waitFor(&BroadcastRecord::first, kUpdateBroadcast, 5000));
    EXPECT_TRUE(daemon->running());
}

// The daemon may restart under a running application: calls fail while it is away (the
// bus library's exception, the object's values unchanged) and work again once it is back.
TEST_F(BusClientThroughDaemon, ADaemonRestartIsSurvived) {
    ASSERT_EQ(api->eventSubscription("any", "any", &BroadcastRecord::first), CfgStatus::OK);
    VESKCfg identity(api);
    ASSERT_EQ(identity.setPropValue("before", "name"), CfgStatus::OK);
    daemon->stop();
    EXPECT_THROW(identity.setPropValue("while away", "name"), DBus::Error);
    EXPECT_EQ(identity.getDeviceName(), "before");

    daemon = std::make_unique<zqtest::DaemonProcess>(std::vector<std::string>{"-d"});
    ASSERT_TRUE(daemon->start()) << daemon->log();
    BroadcastRecord::clear();
    ASSERT_EQ(identity.setPropValue("after", "venue"), CfgStatus::OK);
    EXPECT_EQ(identity.getDeviceName(), "before");
    EXPECT_EQ(identity.getVenueName(), "after");
    EXPECT_TRUE(BroadcastRecord::waitFor(&BroadcastRecord::first, kUpdateBroadcast, 5000));
}

TEST_F(BusClientThroughDaemon, ExecCommandsCarryTheDaemonsReply) {
    struct Case {
        std::string cmd, path, params;
        int result;
        int status;
        std::string response;
    };
    const Case cases[] = {
        {"log_level", "level", "debug", CfgStatus::OK, 0, "Log Level Set to debug"},
        {"log_level", "level", "Warning", CfgStatus::OK, 0, "Log Level Set to Warning"},
        {"log_level", "level", "verbose", CfgStatus::FAILED, -1,
         "Error: Could not set Log Level to verbose"},
        {"log_level", "", "debug", CfgStatus::FAILED, -1, "Command and path cannot be empty"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cmd + " " + c.path + " " + c.params);
        int status = 99;
        std::string response = "untouched";
        EXPECT_EQ(api->exec(status, c.cmd, c.path, c.params, response), c.result);
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(response, c.response);
    }
    // An unknown command word is refused by the daemon.
    int status = 99;
    std::string response;
    EXPECT_EQ(api->exec(status, "no_such_command", "path", "", response), CfgStatus::FAILED);
    EXPECT_EQ(status, -1);
    // An empty command word is never sent: status and response stay.
    status = 99;
    response = "untouched";
    EXPECT_EQ(api->exec(status, "", "level", "debug", response), CfgStatus::FAILED);
    EXPECT_EQ(status, 99);
    EXPECT_EQ(response, "untouched");
    EXPECT_TRUE(daemon->logged("setting log level to: WARNING")) << daemon->log();
}

TEST_F(BusClientThroughDaemon, DataManagementAndFirmwareCommands) {
    DataManagementCfg management(api);
    EXPECT_EQ(management.setLogLevel(DataManagementCfg::DMC_WARNING), CfgStatus::OK);
    EXPECT_EQ(management.setLogLevel(DataManagementCfg::DMC_DEBUG), CfgStatus::OK);
    EXPECT_EQ(management.setLogLevel(static_cast<DataManagementCfg::logger_level_t>(6)),
              CfgStatus::FAILED);
    // An object without values hands the daemon an empty change, which is no JSON.
    EXPECT_EQ(api->set(&management), CfgStatus::FAILED);

    FirmwareUpgrade firmware(api);
    EXPECT_EQ(firmware.start(""), FirmwareUpgrade::EMPTY_FILE_NAME);
    EXPECT_EQ(firmware.start("/nonexistent/image.swu"), CfgStatus::FAILED);
    EXPECT_TRUE(commands().empty());
}

TEST_F(BusClientThroughDaemon, ChecksumOfTheStoredDocument) {
    const std::string before = api->checksum();
    EXPECT_EQ(before, gzipCrc(CURRENT_CONFIG_PATH));
    VESKCfg identity(api);
    ASSERT_EQ(identity.setPropValue("lobby", "location"), CfgStatus::OK);
    const std::string after = api->checksum();
    EXPECT_NE(after, before);
    EXPECT_EQ(after, gzipCrc(CURRENT_CONFIG_PATH));
}

TEST_F(BusClientThroughDaemon, QueriesComeBackWithoutLineBreaks) {
    std::string tree = R"({"vesk": {"data": ["name", "serialnumber"]}})";
    EXPECT_EQ(api->get(tree), CfgStatus::OK);
    EXPECT_EQ(tree.find('\n'), std::string::npos);
    EXPECT_EQ(tree.find('\t'), std::string::npos);
    EXPECT_EQ(parse(tree), parse(R"({"name": "", "serialnumber": "Serial Number: 1.3.2"})"));
}

// The kernel command line and the boot-script partition are sandbox files bound over
// /proc/cmdline and /dev/mmcblk1p3, as the daemon's own swap test does.
class PartitionSwapThroughDaemon : public BusClientThroughDaemon {
protected:
    void SetUp() override {
        BusClientThroughDaemon::SetUp();
        cmdline = dir.write("cmdline", "");
        device = dir.write("device", std::string(64, 'P'));
        writeFile(kScriptA, "boot script A");
        writeFile(kScriptB, "boot script B");
        writeFile(kDevice, "");
        ASSERT_EQ(mount(cmdline.c_str(), kCmdline, nullptr, MS_BIND, nullptr), 0);
        ASSERT_EQ(mount(device.c_str(), kDevice, nullptr, MS_BIND, nullptr), 0);
    }
    void TearDown() override {
        umount2(kCmdline, MNT_DETACH);
        umount2(kDevice, MNT_DETACH);
        std::error_code ignored;
        for (const char* path : {kDevice, kScriptA, kScriptB})
            std::filesystem::remove(path, ignored);
        BusClientThroughDaemon::TearDown();
    }

    static constexpr const char* kCmdline = "/proc/cmdline";
    static constexpr const char* kDevice = "/dev/mmcblk1p3";
    static constexpr const char* kScriptA = "/etc/applinux1.scr";
    static constexpr const char* kScriptB = "/etc/applinux2.scr";
    zqtest::TempDir dir;
    std::string cmdline;
    std::string device;
};

TEST_F(PartitionSwapThroughDaemon, SwapReturnsThePartitionSelected) {
    FirmwareUpgrade firmware(api);
    writeFile(cmdline, "console=ttymxc0,115200 root=/dev/mmcblk1p12 rootwait ro\n");
    EXPECT_EQ(firmware.swap(), 2);
    EXPECT_EQ(readFile(device).substr(0, 13), "boot script B");
    writeFile(cmdline, "root=/dev/mmcblk1p13 rootwait\n");
    EXPECT_EQ(firmware.swap(), 1);
    EXPECT_EQ(readFile(device).substr(0, 13), "boot script A");
    writeFile(cmdline, "root=/dev/mmcblk1p2 rootwait\n");
    EXPECT_EQ(firmware.swap(), CfgStatus::FAILED);
    EXPECT_EQ(readFile(device).substr(0, 13), "boot script A");
}

TEST_F(BusClientThroughDaemon, TheExampleProgramChangesTheHostName) {
    const zqtest::ProgramResult run = zqtest::runProgram({QUESSA_HOSTNAME_EXAMPLE, "lobby-cam"});
    EXPECT_EQ(run.status, 0) << run.errors;
    // Under DHCP the resolver file's servers are what the device uses, and reported.
    EXPECT_EQ(run.output,
              "hostname: lobby-cam\n"
              "eth0: dhcp\n"
              "eth1: off\n"
              "nameservers: 192.0.2.53\n"
              "search:\n");
    EXPECT_EQ(readFile(HOSTNAME_FILE), "lobby-cam\n");
    EXPECT_EQ(storedData("network")["hostname"], "lobby-cam");

    const zqtest::ProgramResult refused =
        zqtest::runProgram({QUESSA_HOSTNAME_EXAMPLE, "not a host name"});
    EXPECT_EQ(refused.status, 2);
    EXPECT_EQ(refused.output, "");
    EXPECT_EQ(readFile(HOSTNAME_FILE), "lobby-cam\n");
}

}  // namespace
