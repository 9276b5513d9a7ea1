// The objects that wrap the daemon's exec commands: identity SSH access, data management
// and firmware upgrade. Each sends exactly its command word, path and parameter.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

#include "CfgStatus.h"
#include "DataManagementCfg.h"
#include "FakeServiceTest.h"
#include "FirmwareUpgrade.h"
#include "VESKCfg.h"

namespace {

using Exec = std::vector<std::string>;

struct ExecCase {
    const char* name;
    std::function<int(cmAPI*)> call;
    Exec sent;
};

class ExecCommandsTest : public quessatest::FakeServiceTest {
protected:
    ExecCommandsTest()
        : FakeServiceTest({"BaseCfgAPI", "VESKCfg", "DataManagementCfg", "FirmwareUpgradeLog"}) {}
};

TEST_F(ExecCommandsTest, EachOperationSendsItsCommand) {
    const std::vector<ExecCase> cases = {
        {"enableSSH", [](cmAPI* a) { return VESKCfg(a).enableSSH("ssh-ed25519 AAAA"); },
         {"ssh_debug", "start", "ssh-ed25519 AAAA\n"}},
        {"enableSSH ending in a line feed",
         [](cmAPI* a) { return VESKCfg(a).enableSSH("k\n"); }, {"ssh_debug", "start", "k\n\n"}},
        {"enableSSH empty", [](cmAPI* a) { return VESKCfg(a).enableSSH(""); },
         {"ssh_debug", "start", "\n"}},
        {"disableSSH", [](cmAPI* a) { return VESKCfg(a).disableSSH(VESKCfg::NO_REBOOT); },
         {"ssh_debug", "stop", "no_reboot"}},
        {"disableSSH reboot", [](cmAPI* a) { return VESKCfg(a).disableSSH(VESKCfg::REBOOT); },
         {"ssh_debug", "stop", "reboot"}},
        {"disableSSH unknown",
         [](cmAPI* a) { return VESKCfg(a).disableSSH(static_cast<VESKCfg::reboot_device_t>(7)); },
         {"ssh_debug", "stop", "Error - Added enum without updating switch statement"}},
        {"exportConfig", [](cmAPI* a) { return DataManagementCfg(a).exportConfig(); },
         {"export_config", "current", "ALL"}},
        {"importConfig",
         [](cmAPI* a) { return DataManagementCfg(a).importConfig("BackupConfigFile_x"); },
         {"import_config", "config", "BackupConfigFile_x"}},
        {"reset default",
         [](cmAPI* a) {
             DataManagementCfg(a).reset(DataManagementCfg::RESET_DEFAULT);
             return 0;
         },
         {"reset_device", "default", "all"}},
        {"reset factory",
         [](cmAPI* a) {
             DataManagementCfg(a).reset(DataManagementCfg::RESET_FACTORY);
             return 0;
         },
         {"reset_device", "factory", "all"}},
        {"setLogLevel warning",
         [](cmAPI* a) { return DataManagementCfg(a).setLogLevel(DataManagementCfg::DMC_WARNING); },
         {"log_level", "level", "warning"}},
        {"setLogLevel fatal",
         [](cmAPI* a) { return DataManagementCfg(a).setLogLevel(DataManagementCfg::DMC_FATAL); },
         {"log_level", "level", "fatal"}},
        {"setLogLevel debug",
         [](cmAPI* a) { return DataManagementCfg(a).setLogLevel(DataManagementCfg::DMC_DEBUG); },
         {"log_level", "level", "debug"}},
        {"firmware start", [](cmAPI* a) { return FirmwareUpgrade(a).start("/mnt/data/fw.swu"); },
         {"fw_upgrade", "startUpgrade", "/mnt/data/fw.swu"}},
    };
    fake->setExecReply("ok", 0);
    for (const ExecCase& c : cases) {
        fake->clearRequests();
        EXPECT_EQ(c.call(api), CfgStatus::OK) << c.name;
        const std::vector<Exec> sent = execs();
        ASSERT_EQ(sent.size(), 1u) << c.name;
        EXPECT_EQ(sent[0], c.sent) << c.name;
    }
}

TEST_F(ExecCommandsTest, RefusedCommandsReportFailureWithTheDaemonsReason) {
    fake->setExecReply("No USB stick", -1);
    DataManagementCfg management(api);
    EXPECT_EQ(management.exportConfig(), CfgStatus::FAILED);
    EXPECT_TRUE(log.has("DataManagementCfg::exportConfig(current) No USB stick"));
    EXPECT_EQ(management.importConfig("x.json"), CfgStatus::FAILED);
    EXPECT_TRUE(log.has("DataManagementCfg::importConfig(x.json) failed because No USB stick"));
    management.reset(DataManagementCfg::RESET_FACTORY);
    EXPECT_TRUE(log.has("DataManagementCfg::reset(factory) failed because No USB stick"));
    EXPECT_EQ(management.setLogLevel(DataManagementCfg::DMC_INFO), CfgStatus::FAILED);
    EXPECT_EQ(VESKCfg(api).enableSSH("k"), CfgStatus::FAILED);

    fake->setExecReply("Firmware Upgrade Failed To Initialize", -1);
    EXPECT_EQ(FirmwareUpgrade(api).start("/missing.swu"), -1);
    EXPECT_TRUE(log.has("Unable to successfully send exec command: Firmware Upgrade Failed To "
                        "Initialize"));
}

TEST_F(ExecCommandsTest, ArgumentRefusalsSendNothing) {
    DataManagementCfg management(api);
    for (int level : {0, 6, -1}) {
        EXPECT_EQ(management.setLogLevel(static_cast<DataManagementCfg::logger_level_t>(level)),
                  CfgStatus::FAILED)
            << level;
    }
    EXPECT_TRUE(log.has("LogLevel is incorrect, expected: DMC_FATAL, DMC_ERROR, DMC_WARNING, "
                        "DMC_INFO, DMC_DEBUG"));
    FirmwareUpgrade firmware(api);
    EXPECT_EQ(firmware.start(""), FirmwareUpgrade::EMPTY_FILE_NAME);
    EXPECT_TRUE(log.has("FileName is empty"));
    firmware.setUpdateCallback(nullptr);
    EXPECT_TRUE(log.has("Function Call back is NULL"));
    EXPECT_TRUE(fake->requests().empty());
}

TEST_F(ExecCommandsTest, ResetKindOutsideTheTableSendsAnEmptyPath) {
    DataManagementCfg management(api);
    management.reset(static_cast<DataManagementCfg::data_reset_t>(2));
    EXPECT_TRUE(log.has(
        "DataManagementCfg::resetToString enum was added without updating switch statement."));
    ASSERT_EQ(execs().size(), 1u);
    EXPECT_EQ(execs()[0], (Exec{"reset_device", "", "all"}));
}

TEST_F(ExecCommandsTest, WordsOfTheEnumerations) {
    DataManagementCfg management;
    EXPECT_STREQ(management.ExportConfigToString(DataManagementCfg::EXPORT_CURRENT), "current");
    EXPECT_STREQ(management.ExportConfigToString(DataManagementCfg::EXPORT_SINK), "sink");
    EXPECT_STREQ(management.ExportConfigToString(static_cast<DataManagementCfg::export_type_t>(2)),
                 "");
    EXPECT_STREQ(management.resetToString(DataManagementCfg::RESET_DEFAULT), "default");
    EXPECT_STREQ(management.resetToString(DataManagementCfg::RESET_FACTORY), "factory");
    EXPECT_STREQ(rebootStatus(VESKCfg::NO_REBOOT), "no_reboot");
    EXPECT_STREQ(rebootStatus(VESKCfg::REBOOT), "reboot");
}

TEST_F(ExecCommandsTest, ObjectsWithoutValuesNeitherBuildNorRefresh) {
    DataManagementCfg management(api);
    FirmwareUpgrade firmware(api);
    EXPECT_TRUE(log.has("***DataManagementCfg::DataManagementCfg***"));
    EXPECT_TRUE(log.has("***FirmwareUpgrade::FirmwareUpgrade***"));
    for (ICfgAPI* object : std::vector<ICfgAPI*>{&management, &firmware}) {
        std::string out = "kept";
        EXPECT_EQ(object->refresh(), CfgStatus::NOTHING_TO_DO);
        EXPECT_EQ(object->buildCommand(out), CfgStatus::NOTHING_TO_DO);
        EXPECT_EQ(out, "kept");
        EXPECT_EQ(object->parseCommand("{}"), CfgStatus::NOTHING_TO_DO);
    }
    EXPECT_TRUE(fake->requests().empty());
    EXPECT_EQ(api->set(&management), CfgStatus::FAILED) << "the empty change text is refused";
    ASSERT_EQ(fake->requests("updateConfig").size(), 1u);
    EXPECT_EQ(fake->requests("updateConfig")[0].args[0], "");
}

TEST_F(ExecCommandsTest, SwapReturnsThePartitionTheDaemonNames) {
    FirmwareUpgrade firmware(api);
    struct Answer {
        const char* response;
        int status;
        int result;
    };
    for (const Answer& answer : {Answer{"1", 0, 1}, Answer{"2", 0, 2}, Answer{"3", 0, -1},
                                 Answer{"", 0, -1}, Answer{"2", -1, -1}, Answer{"1", 1, -1}}) {
        fake->setExecReply(answer.response, answer.status);
        EXPECT_EQ(firmware.swap(), answer.result) << answer.response << " " << answer.status;
    }
    const std::vector<Exec> sent = execs();
    ASSERT_EQ(sent.size(), 6u);
    EXPECT_EQ(sent[0], (Exec{"fw_upgrade", "swap", ""}));
    EXPECT_TRUE(log.has("FW Upgrade Swap return: 2"));
}

std::mutex g_lock;
std::condition_variable g_arrived;
std::vector<std::string> g_progress;

void receiveProgress(std::string message) {
    std::lock_guard<std::mutex> guard(g_lock);
    g_progress.push_back(message);
    g_arrived.notify_all();
}

TEST_F(ExecCommandsTest, UpdateCallbackAsksForProgressAndReceivesTheBroadcasts) {
    fake->setExecReply("started", 0);
    FirmwareUpgrade(api).setUpdateCallback(receiveProgress);
    ASSERT_EQ(execs().size(), 1u);
    EXPECT_EQ(execs()[0], (Exec{"fw_upgrade", "fwUpgradeProgress", ""}));
    EXPECT_TRUE(log.has("FW Progress Started"));

    fake->broadcast("Step [1/2] Progress [50%]");
    std::unique_lock<std::mutex> guard(g_lock);
    EXPECT_TRUE(g_arrived.wait_for(guard, std::chrono::seconds(30), [] {
        return !g_progress.empty() && g_progress.back() == "Step [1/2] Progress [50%]";
    }));
}

}  // namespace
