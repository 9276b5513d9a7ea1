/*
 * Checks how the device's settings are read, checked, stored and passed on, whether they come from
 * a direct call, the environment or a settings file. Tests that call ConfigureSetting themselves
 * run StartStore first; the others prepare variables and files and then call Start, which reads
 * them. Results are judged by the return value, the captured log, the stored texts and members of
 * the device, and the calls that the recording driver kept. The disk rule and `g_Log` are shared
 * by the whole process, so a test that judges them must first bring them to a known state or set
 * them itself.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

#include "ConsoleLogCapture.h"
#include "DailyLogs.h"
#include "JSONStorage.h"
#include "JsonModel.h"
#include "TarvinoxStatus.h"
#include "TempDir.h"
#include "TestGalvesk.h"
#include "TestFiles.h"

namespace {

using galvesktest::RecordingDriver;
using galvesktest::SettingsTest;
using galvesktest::TestGalvesk;
using sturmetest::ConsoleLogCapture;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::Not;

// One call of ConfigureSetting and what must come of it. The result is 1 for a value that is taken
// and -1 for most that are refused; proxy and syslogsupport log an error for a bad word and still
// return 1, so the message has to be checked as well.
struct SettingCase {
    unsigned int id;
    const char* value;
    int result;
    const char* message;  ///< expected in the log
};

// Joins the settings fixture with one row of a table. Each row runs as a test of its own with a
// new fixture, so no row sees a value that another one set.
class ConfigureSettingTest : public SettingsTest, public testing::WithParamInterface<SettingCase> {};

TEST_P(ConfigureSettingTest, ChecksAndConfirms) {
    const SettingCase& c = GetParam();
    _galvesk.StartStore();
    std::string value = c.value;
    // The capture begins after StartStore, so the text searched comes from the one call under
    // test. It has to be at debug level, as confirmations are informational lines that an error
    // level would leave out.
    ConsoleLogCapture log(TarvinoxLog::kDebug);
    EXPECT_EQ(_galvesk.ConfigureSetting(c.id, value), c.result);
    EXPECT_THAT(log.Text(), HasSubstr(c.message));
}

// Every setting that is only kept, with its confirmation.
INSTANTIATE_TEST_SUITE_P(
    Stored, ConfigureSettingTest,
    testing::Values(SettingCase{4, "v", 1, "TQD030I folder-path set to (v)"},
                    SettingCase{11, "v", 1, "TQD030I common-config-path set to (v)"},
                    SettingCase{12, "v", 1, "TQD030I controller-root set to (v)"},
                    SettingCase{13, "v", 1, "TQD030I descriptor-file set to (v)"},
                    SettingCase{14, "v", 1, "TQD030I descriptor-device-path set to (v)"},
                    SettingCase{15, "v", 1, "TQD030I descriptor-interfaces-path set to (v)"},
                    SettingCase{16, "v", 1, "TQD030I descriptor-network-path set to (v)"},
                    SettingCase{17, "v", 1, "TQD030I device-class set to (v)"},
                    SettingCase{18, "v", 1, "TQD030I device-descriptorlocation set to (v)"},
                    SettingCase{19, "v", 1, "TQD030I device-firmwareversion set to (v)"},
                    SettingCase{20, "v", 1, "TQD030I device-GUID set to (v)"},
                    SettingCase{21, "v", 1, "TQD030I device-location set to (v)"},
                    SettingCase{22, "v", 1, "TQD030I device-name set to (v)"},
                    SettingCase{23, "v", 1, "TQD030I device-node set to (v)"},
                    SettingCase{24, "v", 1, "TQD030I device-protocolversion set to (v)"},
                    SettingCase{25, "v", 1, "TQD030I device-root set to (v)"},
                    SettingCase{26, "v", 1, "TQD030I device-softwareversion set to (v)"},
                    SettingCase{27, "v", 1, "TQD030I device-state set to (v)"},
                    SettingCase{28, "v", 1, "TQD030I device-version set to (v)"},
                    SettingCase{31, "v", 1, "TQD030I firmware-version set to (v)"},
                    SettingCase{32, "v", 1, "TQD030I devices-path set to (v)"},
                    SettingCase{33, "v", 1, "TQD030I event-category-file set to (v)"},
                    SettingCase{34, "v", 1, "TQD030I event-definition-file set to (v)"},
                    SettingCase{35, "v", 1, "TQD030I event-log-file set to (v)"},
                    SettingCase{36, "v", 1, "TQD030I event-path set to (v)"},
                    SettingCase{37, "v", 1, "TQD030I event-simulation-file set to (v)"},
                    SettingCase{38, "v", 1, "TQD030I firmware-path set to (v)"},
                    SettingCase{39, "v", 1, "TQD030I firmware-file set to (v)"},
                    SettingCase{41, "v", 1, "TQD030I Galvesk::ConfigureSendDiscoAddrSetting (v)"},
                    SettingCase{44, "v", 1, "TQD030I manifest-file set to (v)"},
                    SettingCase{46, "v", 1, "TQD030I presets-path set to (v)"},
                    SettingCase{48, "v", 1, "TQD030I proxy-interface set to (v)"},
                    SettingCase{49, "v", 1, "TQD030I report-path set to (v)"},
                    SettingCase{50, "v", 1, "TQD030I script-path set to (v)"},
                    SettingCase{3, "v", 1, "TQD030I config-file set to (v)"},
                    SettingCase{7, "v", 1, "TQD030I log-path set to (v)"},
                    SettingCase{8, "v", 1, "TQD030I log-prefix set to (v)"},
                    SettingCase{9, "v", 1, "TQD030I log-suffix set to (v)"}));

// The rows sit at the edges of each range. Disco-interval follows C notation: "0x14" is 20 and is
// taken, while "023" is octal 19 and is refused, though 23 would do. The disk and log numbers are
// plain decimal, so "0x10" is refused. For tls-level, "256" must not shrink to 0 in eight bits,
// and both a non-number and a number too large end in the stoul message. Switch words and log
// levels ignore case, but "Device" is no mode, and that message shows the mode in force, here
// still empty.
INSTANTIATE_TEST_SUITE_P(
    Checked, ConfigureSettingTest,
    testing::Values(
        SettingCase{29, "0x14", 1, "TQD030I disco-interval set to (0x14)"},
        SettingCase{29, "300", 1, "TQD030I disco-interval set to (300)"},
        SettingCase{29, "19", -1, "TQD030E disco-interval must be between 20 and 300 seconds"},
        SettingCase{29, "301", -1, "TQD030E disco-interval must be between 20 and 300 seconds"},
        SettingCase{29, "x", -1, "TQD030E disco-interval must be between 20 and 300 seconds"},
        SettingCase{29, "023", -1, "TQD030E disco-interval must be between 20 and 300 seconds"},
        SettingCase{56, "1", 1, "TQD030I disk-reserve set to (1)"},
        SettingCase{56, "0", -1, "TQD030E disk-reserve must be a number between 1 and 50 percent"},
        SettingCase{56, "51", -1, "TQD030E disk-reserve must be a number between 1 and 50 percent"},
        SettingCase{56, "x", -1, "TQD030E disk-reserve must be a number between 1 and 50 percent"},
        SettingCase{56, "", -1, "TQD030E disk-reserve must be a number between 1 and 50 percent"},
        SettingCase{57, "1048576", 1, "TQD030I disk-total set to (1048576)"},
        SettingCase{57, "0", -1, "TQD030E disk-total must be a number between 1 and 1048576 MiB"},
        SettingCase{57, "0x10", -1, "TQD030E disk-total must be a number between 1 and 1048576 MiB"},
        SettingCase{58, "0", 1, "TQD030I log-days set to (0)"},
        SettingCase{58, "-1", -1, "TQD030E log-days must be a number between 0 and 3650 days"},
        SettingCase{59, "010", 1, "TQD030I log-total set to (010)"},
        SettingCase{59, "99999999999", -1, "TQD030E log-total must be a number between 1 and 1048576 MiB"},
        SettingCase{30, "65535", 1, "TQD030I disco-reply-port set to (65535)"},
        SettingCase{30, "0", -1, "TQD030E disco-reply-port must be between 1 and 65535"},
        SettingCase{30, "70000", -1, "TQD030E disco-reply-port must be between 1 and 65535"},
        SettingCase{55, "3", 1, "TQD030I tls-level set to (3)"},
        SettingCase{55, "0x2", 1, "TQD030I tls-level set to (0x2)"},
        SettingCase{55, "4", -1, "TQD035E Invalid TLS level"},
        SettingCase{55, "256", -1, "TQD035E Invalid TLS level"},
        SettingCase{55, "x", -1, "TQD035E Exception handling tls-level (stoul)"},
        SettingCase{55, "99999999999999999999999", -1, "TQD035E Exception handling tls-level (stoul)"},
        SettingCase{45, "controller", 1, "TQD030I mode set to (controller)"},
        SettingCase{45, "Device", -1, "TQ1762E Invalid mode. Choose device or controller mode ()"},
        SettingCase{10, "YES", 1, "TQD030I broadcast set to (true)"},
        SettingCase{10, "off", 1, "TQD030I broadcast set to (false)"},
        SettingCase{10, "maybe", -1, "TQD035E Setting must be 'yes', 'true', 'on' or 'no', 'false', 'off'"},
        SettingCase{47, "On", 1, "TQD030I proxy set to (on)"},
        SettingCase{47, "maybe", 1, "TQD035E Setting value must be 'yes', 'true', 'on' or 'no', 'false', 'off'"},
        SettingCase{6, "NO", 1, "TQD030I syslogsupport set to (0)"},
        SettingCase{6, "maybe", 1, "TQD035E Setting value must be 'yes', 'true', 'on' or 'no', 'false', 'off'"},
        SettingCase{51, "0.0.0.0", 1, "TQD030I subnet set to (0.0.0.0)"},
        SettingCase{51, "1.2.3", -1, "TQD030E Invalid subnet setting (1.2.3)"},
        SettingCase{5, "DEBUG", 1, "TQD030I log-level set to (debug)"},
        SettingCase{5, "loud", -1, "TQD030E Invalid log-level (loud)"},
        SettingCase{52, "nothere.pem", -1, "TQD035E Diffie-Hellman Params file not found"},
        SettingCase{53, "nothere.pem", -1, "TQD035E Certificate file not found"},
        SettingCase{54, "nothere.pem", -1, "TQD035E Key file not found"}));

// Gives each setting a good value and then a bad one, and looks at the members only at the end, so
// they must still hold the good values.
TEST_F(SettingsTest, RefusedValuesKeepTheMembers) {
    _galvesk.StartStore();
    std::string value;
    for (auto [id, good, bad] : std::vector<std::tuple<unsigned int, const char*, const char*>>{
             {kDiscoIntervalSetting, "40", "301"},
             {kDiscoReplyPortSetting, "5000", "0"},
             {kTlsLevelSetting, "2", "4"},
             {kModeSetting, "controller", "Device"},
             {kBroadcastSetting, "no", "maybe"},
             {kProxySetting, "yes", "maybe"},
             {kSubnetSetting, "255.255.0.0", "abc"}}) {
        value = good;
        EXPECT_EQ(_galvesk.ConfigureSetting(id, value), kTarvinoxSuccess) << id;
        value = bad;
        // The result is not checked here, because proxy returns success even for a word it does
        // not take; the members below are what counts.
        _galvesk.ConfigureSetting(id, value);
    }
    EXPECT_EQ(_galvesk._discoInterval, 40);
    // The reply port is kept as text, so it is compared with a string, while the interval and the
    // TLS level are numbers.
    EXPECT_EQ(_galvesk._discoReplyPort, "5000");
    EXPECT_EQ(_galvesk._tlsLevel, 2);
    EXPECT_EQ(_galvesk._mode, "controller");
    EXPECT_FALSE(_galvesk._broadcast);
    EXPECT_TRUE(_galvesk._proxy);
    EXPECT_EQ(_galvesk._subnet, "255.255.0.0");
    EXPECT_THAT(_driver.discovery, ElementsAre(false)) << "only an accepted broadcast value reaches the driver";

    ConsoleLogCapture log(TarvinoxLog::kError);
    value = "Device";
    _galvesk.ConfigureSetting(kModeSetting, value);
    // The message names the mode still in force and not the refused one: "controller" was set
    // above, and "Device" does not appear in the parentheses.
    EXPECT_THAT(log.Text(), HasSubstr("TQ1762E Invalid mode. Choose device or controller mode (controller)"));
}

// Each good value is followed by a refused one, and the disk rule and the log must still show the
// good one. These settings act outside the device object, so the shared objects are read instead
// of its members.
TEST_F(SettingsTest, DiskSettingsReachTheDiskRuleAndTheLogAndRefusedOnesChangeNothing) {
    _galvesk.StartStore();
    std::string value;
    for (auto [id, good, bad] : std::vector<std::tuple<unsigned int, const char*, const char*>>{
             {kDiskReserveSetting, "20", "60"},
             {kDiskTotalSetting, "32", "0"},
             {kLogDaysSetting, "3", "3651"},
             {kLogTotalSetting, "010", "x"}}) {
        value = good;
        EXPECT_EQ(_galvesk.ConfigureSetting(id, value), kTarvinoxSuccess) << id;
        value = bad;
        EXPECT_EQ(_galvesk.ConfigureSetting(id, value), kTarvinoxFailure) << id;
    }
    EXPECT_EQ(DiskRoom::Device().ReservePercent(), 20u);
    // The setting counts in MiB and the rule in bytes: 32 shifted left by 20 is 33554432.
    EXPECT_EQ(DiskRoom::Device().TotalBytes(), 32u << 20);
    EXPECT_EQ(g_Log._keepDays, 3u);
    // "010" has to give 10 MiB, which is 10485760 bytes; read as octal it would be 8 MiB.
    EXPECT_EQ(g_Log._keepBytes, 10u << 20) << "decimal, never octal";
}

// Every value a disk setting refuses, from the environment or the settings file, leaves the
// default in force: a bound never goes off for a value that is refused.
TEST_F(SettingsTest, ARefusedDiskSettingLeavesTheDefaultInForce) {
    // One refused value together with the way it reaches the device. Each case goes through a
    // complete start, unlike the direct calls above.
    struct Case {
        const char* source;  ///< "environment", or "file" for Galvesk.conf
        const char* name;    ///< the setting's name
        const char* value;
    };
    std::vector<Case> cases;
    // The values are those just outside each range, such as 51 for a limit of 50 and 3651 for
    // 3650, along with signs, units, spaces and hexadecimal. "0" is missing for log-days, since 0
    // is within its range.
    const std::pair<const char*, std::vector<const char*>> refused[] = {
        {"disk-total", {"0", "", "-1", "0x100", "256MiB", " 256", "99999999999", "1048577"}},
        {"disk-reserve", {"0", "", "-1", "51", "0x5", "10%", " 10", "99999999999"}},
        {"log-days", {"", "-1", "3651", "7d", "99999999999"}},
        {"log-total", {"0", "", "-1", "0x40", "1048577"}},
    };
    for (const auto& [name, values] : refused) {
        for (const char* value : values) {
            // Each value is tried through the environment; the settings file gets only those that
            // would reach the setting unchanged.
            cases.push_back(Case{"environment", name, value});
            // A settings file keeps no empty value, nor spaces around one.
            if (*value != '\0' && *value != ' ') cases.push_back(Case{"file", name, value});
        }
    }
    for (const Case& c : cases) {
        const std::string what = std::string(c.source) + " " + c.name + "=\"" + c.value + "\"";
        // Before the start the rule holds no bound of the defaults: the start puts them in force.
        DiskRoom::Device().SetReserve(37);
        DiskRoom::Device().SetTotal(0, std::string());
        // The two bounds of the log begin at their defaults, so for them the check is that a
        // refused value does not move them.
        g_Log._keepDays = DailyLogs::kDefaultDays;
        g_Log._keepBytes = DailyLogs::kDefaultBytes;
        // The file and the variables of the case before are removed, so that only one source
        // carries the value. Clearing the environment also drops the syslog switch, which
        // therefore has to be set again afterwards.
        std::filesystem::remove("Galvesk.conf");
        ClearEnvironment();
        setenv("Galvesk_Syslog", "no", 1);
        // The table ends with a row whose name is null. The assertion below stops the test if the
        // search ran to that row, before its variable name is used.
        const SettingsVar* var = g_SettingsVars;
        while (var->name != nullptr && std::string(var->name) != c.name) ++var;
        ASSERT_NE(var->name, nullptr) << c.name;
        if (std::string(c.source) == "file") {
            zqtest::writeFile("Galvesk.conf", std::string(c.name) + "=" + c.value + "\n");
        } else {
            setenv(var->environmentVariable, c.value, 1);
        }
        ConsoleLogCapture log(TarvinoxLog::kDebug);
        // A new device for each case, so nothing stored by an earlier start can hide a failure.
        TestGalvesk galvesk(&_driver);
        // A refused disk or log setting is reported but does not keep the device from starting.
        EXPECT_EQ(galvesk.Start({}), kTarvinoxSuccess) << what;
        EXPECT_THAT(log.Text(), HasSubstr(std::string("TQD030E ") + c.name + " must be a number between")) << what;
        EXPECT_EQ(DiskRoom::Device().ReservePercent(), DiskRoom::kDefaultReservePercent) << what;
        EXPECT_EQ(DiskRoom::Device().TotalBytes(), DiskRoom::kDefaultTotalBytes) << what;
        EXPECT_EQ(g_Log._keepDays, DailyLogs::kDefaultDays) << what;
        EXPECT_EQ(g_Log._keepBytes, DailyLogs::kDefaultBytes) << what;
    }
    // A settings file a peer put: no reserve and no readable total leave both defaults.
    zqtest::writeFile("Galvesk.conf", "disk-reserve=0\ndisk-total=none\n");
    TestGalvesk galvesk(&_driver);
    EXPECT_EQ(galvesk.Start({}), kTarvinoxSuccess);
    EXPECT_EQ(DiskRoom::Device().ReservePercent(), DiskRoom::kDefaultReservePercent);
    EXPECT_EQ(DiskRoom::Device().TotalBytes(), DiskRoom::kDefaultTotalBytes);
}

// The settings file lies where peers put files: a path it names that leads out of the working
// directory is refused and the value before it kept; the command line and the environment
// are the operator's.
TEST_F(SettingsTest, PathsOfTheSettingsFileLeadingOutsideAreRefusedAndTheirDefaultsKept) {
    // The settings that name a file or a folder. Each is tried with each outside path below, and
    // one that takes paths without checking them would fail here only if it is listed.
    const char* const paths[] = {
        "log-path", "log-prefix", "log-suffix", "config-file", "folder-path", "common-config-path",
        "controller-root", "descriptor-file", "device-descriptorlocation", "device-root", "devices-path",
        "event-category-file", "event-definition-file", "event-log-file", "event-path", "event-simulation-file",
        "firmware-path", "firmware-file", "manifest-file", "presets-path", "report-path", "script-path",
        "tls-dh-file", "tls-cert-file", "tls-key-file",
    };
    // Turns a name into the number of its setting. An unknown name ends on the closing row and
    // yields that row's number, which the caller expects to be 0 and rejects.
    const auto idOf = [](const std::string& name) {
        const SettingsVar* var = g_SettingsVars;
        while (var->name != nullptr && var->name != name) ++var;
        return static_cast<unsigned int>(var->id);
    };
    // Writes the settings file and starts the given device on it. The start must succeed even when
    // a line is refused, as one bad path must not stop the device.
    const auto start = [](TestGalvesk& galvesk, const std::string& settings) {
        zqtest::writeFile("Galvesk.conf", settings);
        EXPECT_EQ(galvesk.Start({}), kTarvinoxSuccess) << settings;
    };
    // Started with no path in its file, this device supplies the defaults that each refusal is
    // compared with.
    TestGalvesk defaults(&_driver);
    start(defaults, "device-name=Inside\n");
    for (const char* name : paths) {
        const unsigned int id = idOf(name);
        ASSERT_NE(id, 0u) << name;
        // Absolute paths and plain climbs stand beside paths that begin inside and still end
        // outside: "Device/../../outside" goes one folder down and two up, and "a/../../b" comes
        // to "../b". Looking only at the first part would let those two through.
        for (const char* value : {"/tmp/outside", "/", "..", "../outside", "Device/../../outside", "a/../../b"}) {
            const std::string line = std::string(name) + "=" + value;
            ConsoleLogCapture log(TarvinoxLog::kDebug);
            TestGalvesk galvesk(&_driver);
            // The device name in the same file must still be taken, so a refusal concerns its own
            // line and not the whole file.
            start(galvesk, "device-name=Inside\n" + line + "\n");
            EXPECT_THAT(log.Text(), HasSubstr(std::string("TQD030E ") + name +
                                              " leads outside the working directory (" + value + ")"))
                << line;
            EXPECT_EQ(galvesk.Stored(id), defaults.Stored(id)) << line;
            EXPECT_EQ(galvesk.Stored(kDeviceNameSetting), "Inside") << line << ": a setting naming no path is kept";
        }
        // Inside, it is taken (the descriptor location is made from the root, the folder and
        // the file whatever it says); from the environment, anywhere.
        TestGalvesk inside(&_driver);
        // The two dots here are parts of names, "..inside" and "x..y", and no step upwards. A
        // check that merely looked for ".." in the text would wrongly refuse this path.
        start(inside, std::string(name) + "=Device/..inside/x..y\n");
        if (id != kDeviceDescriptorLocationSetting) { EXPECT_EQ(inside.Stored(id), "Device/..inside/x..y") << name; }
    }
    // An absolute path, which the settings file would be refused, comes from the environment here
    // and must be taken.
    const std::string logs = (std::filesystem::current_path() / "operators-logs").string();
    setenv("Galveskt_LogPath", logs.c_str(), 1);
    setenv("Galvesk_EventLogFile", "../Event.log", 1);
    TestGalvesk operators(&_driver);
    // The file names other places for the same two settings, and neither may replace what the
    // environment gave.
    start(operators, "log-path=/tmp/outside\nevent-log-file=../x\n");
    EXPECT_EQ(operators.Stored(kLogPathSetting), logs);
    EXPECT_EQ(operators.Stored(kEventLogFileSetting), "../Event.log");
    // The log path must also reach the log itself and not only the stored settings.
    EXPECT_EQ(g_Log._directory, logs);
}

// One set of lines is offered in four ways. What decides is where the settings file really lies:
// outside, its paths are taken; inside, its other settings are taken and its paths refused;
// through a link leading out, nothing of it is read.
TEST_F(SettingsTest, ASettingsFileTheOperatorNamesOutsideTheWorkingDirectoryTakesPathsAsTheCommandLine) {
    // The same lines in a file named with -g outside the working directory (no peer can put
    // it there), in one the working directory holds, and in a file elsewhere reached through
    // a link at the settings file's name in the working directory, which is not read.
    zqtest::TempDir etc;
    // The certificate is a real file, because tls-cert-file is refused when nothing exists at its
    // path. Its content does not matter at this point.
    const std::string cert = etc.write("cert.pem", "certificate");
    const std::string lines = "device-name=Read\ntls-cert-file " + cert + "\npresets-path " + etc.path() + "\n";
    const std::string own = etc.write("Galvesk.conf", lines);
    zqtest::writeFile("inside.conf", lines);
    // The file named here does not exist, so this device shows what is stored when no settings
    // file is read. Naming a missing file does not make the start fail.
    TestGalvesk defaults(&_driver);
    ASSERT_EQ(defaults.Start({"-g", "none.conf"}), kTarvinoxSuccess);
    // `read` tells whether the file's settings are taken at all, and `operators` whether its paths
    // are taken too. The second never holds without the first.
    struct Case {
        std::vector<std::string> args;
        bool read;
        bool operators;  ///< its paths taken
    };
    const std::string here = std::filesystem::current_path();
    // "inside.conf" is named once relatively and once by its absolute path and must be treated
    // alike, so an absolute spelling does not make it an outside file. The case without arguments
    // falls back on Galvesk.conf.
    for (const Case& c : {Case{{"-g", own}, true, true}, Case{{"-g", "inside.conf"}, true, false},
                          Case{{"-g", here + "/inside.conf"}, true, false}, Case{{}, false, false}}) {
        SCOPED_TRACE(c.args.empty() ? std::string("Galvesk.conf, a link") : c.args[1]);
        // The link carries the default name but leads to the file outside, the same one whose
        // paths are taken when it is named with "-g".
        if (c.args.empty()) std::filesystem::create_symlink(own, "Galvesk.conf");
        ConsoleLogCapture log(TarvinoxLog::kDebug);
        TestGalvesk galvesk(&_driver);
        ASSERT_EQ(galvesk.Start(c.args), kTarvinoxSuccess);
        EXPECT_EQ(galvesk.Stored(kDeviceNameSetting), c.read ? "Read" : defaults.Stored(kDeviceNameSetting));
        for (const unsigned int id : {kTlsCertFileSetting, kPresetsPathSetting}) {
            // The certificate and the presets path stand for two kinds of path setting, a file and
            // a folder, and both must follow the same rule.
            EXPECT_EQ(galvesk.Stored(id), c.operators ? (id == kTlsCertFileSetting ? cert : etc.path())
                                                      : defaults.Stored(id))
                << id;
        }
        // The complaint must be absent exactly when the paths were taken or the file was not read.
        // For "inside.conf" the right side is false, so the message has to be there.
        EXPECT_EQ(log.Text().find("leads outside") == std::string::npos, c.operators || !c.read) << log.Text();
    }
}

// Looks at what the device makes of accepted texts, which may differ from the text itself: some
// are converted, some kept and one replaced.
TEST_F(SettingsTest, ConvertedValuesReachTheirMembers) {
    _galvesk.StartStore();
    std::string value = "0x14";
    _galvesk.ConfigureSetting(kDiscoIntervalSetting, value);
    EXPECT_EQ(_galvesk._discoInterval, 20);
    // 0x1000 is 4096 and so a valid port. The check reads it as a number, but the member keeps the
    // text in its hexadecimal form.
    value = "0x1000";
    _galvesk.ConfigureSetting(kDiscoReplyPortSetting, value);
    EXPECT_EQ(_galvesk._discoReplyPort, "0x1000") << "the text is kept";
    value = "0.0.0.0";
    _galvesk.ConfigureSetting(kSubnetSetting, value);
    EXPECT_EQ(_galvesk._subnet, "255.255.255.0");
    value = "YES";
    _galvesk.ConfigureSetting(kBroadcastSetting, value);
    EXPECT_TRUE(_galvesk._broadcast);
    // One accepted value makes one call to the driver, with the converted value and not the word.
    EXPECT_THAT(_driver.discovery, ElementsAre(true));
}

TEST_F(SettingsTest, SyslogSettingSwitchesTheLogRoute) {
    _galvesk.StartStore();
    // Switched on first, so that the "off" below has something to change.
    g_Log._syslog = true;
    std::string value = "off";
    _galvesk.ConfigureSetting(kSyslogSupportSetting, value);
    EXPECT_FALSE(g_Log._syslog);
}

// The TLS paths are taken when something exists there; what the files contain is not looked at, so
// a single letter will do.
TEST_F(SettingsTest, ExistingTlsFilesAreKept) {
    _galvesk.StartStore();
    zqtest::writeFile("dh.pem", "x");
    zqtest::writeFile("cert.pem", "x");
    // A folder in place of the key file, to show that only existence counts.
    std::filesystem::create_directory("keys");
    for (auto [id, path] : std::vector<std::pair<unsigned int, std::string>>{
             {kTlsDhFileSetting, "dh.pem"}, {kTlsCertFileSetting, "cert.pem"}, {kTlsKeyFileSetting, "keys"}}) {
        EXPECT_EQ(_galvesk.ConfigureSetting(id, path), kTarvinoxSuccess) << path;
    }
    // The refused certificate comes after an accepted one, so the member must go on naming
    // "cert.pem".
    std::string missing = "gone.pem";
    EXPECT_EQ(_galvesk.ConfigureSetting(kTlsCertFileSetting, missing), kTarvinoxFailure);
    EXPECT_EQ(_galvesk._tlsDhFile, "dh.pem");
    EXPECT_EQ(_galvesk._tlsCertFile, "cert.pem");
    EXPECT_EQ(_galvesk._tlsKeyFile, "keys") << "any kind of file system object";
}

// One listener text, the endpoint the driver must be given for it, and what the device keeps. The
// last two are separate, as a refused text can still have reached the driver.
struct ListenerCase {
    const char* value;
    int result;
    RecordingDriver::Listener registered;  ///< the last AddListener call
    const char* listener;                  ///< the listener member afterwards
};

class ListenerTest : public SettingsTest, public testing::WithParamInterface<ListenerCase> {};

// Sets the listener on a device that has had none and follows it to the driver. A refused text
// leaves the listener member empty.
TEST_P(ListenerTest, SplitsAndRegisters) {
    const ListenerCase& c = GetParam();
    _galvesk.StartStore();
    // The subnet is set first because it is handed to the driver together with the address and the
    // port.
    std::string subnet = "255.255.255.0";
    _galvesk.ConfigureSetting(kSubnetSetting, subnet);
    std::string value = c.value;
    ConsoleLogCapture log(TarvinoxLog::kDebug);
    EXPECT_EQ(_galvesk.ConfigureListenerSetting(value), c.result);
    // Reading the last element of an empty list is undefined, so the test ends here if nothing was
    // registered.
    ASSERT_FALSE(_driver.listeners.empty());
    EXPECT_EQ(_driver.listeners.back(), c.registered);
    EXPECT_EQ(_galvesk._listener, c.listener);
    // Both the confirmation and the error quote the text as it was given, not the address and port
    // made from it.
    const std::string expected =
        std::string(c.result == 1 ? "TQD030I Listener set to (" : "TQD032E Invalid listener setting (") + c.value +
        ")";
    EXPECT_THAT(log.Text(), HasSubstr(expected));
}

// In an IPv6 address the brackets keep its colons apart from the port: "[fe80::1%lo]:5000" gives
// "fe80::1%lo" and 5000, with the scope kept. "[::1]" has no port and is registered with 0. "abc"
// has no colon and yields an empty address, while "host:4197" is split properly; both still reach
// the driver and are then reported as invalid.
INSTANTIATE_TEST_SUITE_P(
    Values, ListenerTest,
    testing::Values(ListenerCase{"[fe80::1%lo]:5000", 1, {"fe80::1%lo", 5000, "255.255.255.0"}, "[fe80::1%lo]:5000"},
                    ListenerCase{"127.0.0.1:4300", 1, {"127.0.0.1", 4300, "255.255.255.0"}, "127.0.0.1:4300"},
                    ListenerCase{"[::1]", 1, {"::1", 0, "255.255.255.0"}, "[::1]"},
                    ListenerCase{"abc", -1, {"", 0, "255.255.255.0"}, ""},
                    ListenerCase{"host:4197", -1, {"host", 4197, "255.255.255.0"}, ""}));

TEST_F(SettingsTest, ListenerWithoutPortRegistersThePreviousEndpointAgain) {
    _galvesk.StartStore();
    std::string subnet = "255.255.255.0";
    _galvesk.ConfigureSetting(kSubnetSetting, subnet);
    std::string value = "10.0.0.1:4300";
    ASSERT_EQ(_galvesk.ConfigureListenerSetting(value), kTarvinoxSuccess);
    value = "abc";
    EXPECT_EQ(_galvesk.ConfigureListenerSetting(value), kTarvinoxSuccess);
    EXPECT_EQ(_driver.listeners.back(), (RecordingDriver::Listener{"10.0.0.1", 4300, "255.255.255.0"}));
}

// 70000 does not fit in 16 bits and would turn into 4464 if it were cut off. It has to be refused
// before the driver is called, and the earlier listener has to stay complete: its text, its
// address and its port.
TEST_F(SettingsTest, ListenerPortBeyondSixteenBitsIsRefused) {
    _galvesk.StartStore();
    std::string subnet = "255.255.255.0";
    _galvesk.ConfigureSetting(kSubnetSetting, subnet);
    std::string value = "127.0.0.1:4300";
    ASSERT_EQ(_galvesk.ConfigureListenerSetting(value), kTarvinoxSuccess);
    value = "127.0.0.2:70000";
    ConsoleLogCapture log(TarvinoxLog::kError);
    EXPECT_EQ(_galvesk.ConfigureListenerSetting(value), kTarvinoxFailure);
    EXPECT_THAT(log.Text(), HasSubstr("TQD032E Invalid listener setting (127.0.0.2:70000)"));
    // One registration is left over from the valid listener above, so a count of 1 means that the
    // second call added none.
    EXPECT_EQ(_driver.listeners.size(), 1u) << "nothing reaches the driver";
    EXPECT_EQ(_galvesk._listener, "127.0.0.1:4300");
    EXPECT_EQ(_galvesk._listenerAddress, "127.0.0.1");
    EXPECT_EQ(_galvesk._listenerPort, 4300);
}

// The subnet given in the environment and the one the driver must see, which is the default when
// the given one cannot be used.
struct SubnetCase {
    const char* subnet;
    const char* registered;  ///< subnet handed to AddListener
};

class SubnetOrderTest : public SettingsTest, public testing::WithParamInterface<SubnetCase> {};

// The subnet travels with the listener's registration, so Start has to settle it before it
// registers the listener. A start that did so in the other order would hand over a subnet that is
// not yet configured.
TEST_P(SubnetOrderTest, ListenerIsRegisteredWithTheConfiguredSubnet) {
    setenv("Galvesk_Subnet", GetParam().subnet, 1);
    ConsoleLogCapture log(TarvinoxLog::kDebug);
    EXPECT_EQ(_galvesk.Start({}), kTarvinoxSuccess);
    // Exactly one registration is allowed: registering early and then again with the right subnet
    // would not pass.
    ASSERT_EQ(_driver.listeners.size(), 1u);
    EXPECT_EQ(_driver.listeners[0], (RecordingDriver::Listener{"127.0.0.1", 4197, GetParam().registered}));
    EXPECT_EQ(_galvesk._listener, "127.0.0.1:4197");
    EXPECT_THAT(log.Text(), Not(HasSubstr("TQD032E")));
}

INSTANTIATE_TEST_SUITE_P(Subnets, SubnetOrderTest,
                         testing::Values(SubnetCase{"255.255.0.0", "255.255.0.0"},
                                         SubnetCase{"0.0.0.0", "255.255.255.0"},
                                         SubnetCase{"not-a-mask", "255.255.255.0"}));

TEST_F(SettingsTest, EmptyListenerFromTheEnvironmentLeavesNoListener) {
    setenv("Galvesk_Listener", "", 1);
    ConsoleLogCapture log(TarvinoxLog::kError);
    EXPECT_EQ(_galvesk.Start({}), kTarvinoxSuccess);
    EXPECT_THAT(log.Text(), HasSubstr("TQD032E Invalid listener setting ()"));
    EXPECT_EQ(_galvesk._listener, "");
}

// The location is put together from the root, the configuration folder and the file name, so
// setting only the root to "Root" changes its first part. Both the stored setting and the member
// must carry the result.
TEST_F(SettingsTest, DescriptorLocationIsReplacedByTheDescriptorPath) {
    setenv("Galvesk_DeviceRoot", "Root", 1);
    EXPECT_EQ(_galvesk.Start({}), kTarvinoxSuccess);
    EXPECT_EQ(_galvesk.Stored(kDeviceDescriptorLocationSetting), "Root/CommonConfig/Descriptor.json");
    EXPECT_EQ(_galvesk._deviceDescriptorLocation, "Root/CommonConfig/Descriptor.json");
}

// A model with the device object at "/commonConfig" holding the parameters the settings
// write.
const char* const kModel = R"({".type": "obj", "commonconfig": {".type": "obj",
    "classname": {".type": "param", ".value": ""},
    "name": {".type": "param", ".value": ""},
    "node": {".type": "param", ".value": "untouched"},
    "version": {".type": "param", ".value": ""}}})";

// A storage filled from the small model above, with a short way to read one value back.
class TestStorage : public Tarvinox::JSONStorage {
public:
    TestStorage() : Tarvinox::JSONStorage(nullptr, kModel) {}
    // The result of the lookup is not examined. The text starts out empty, so if the lookup leaves
    // it alone the comparison with the expected value fails.
    std::string Value(const char* path) {
        std::string value;
        GetValueForPath(path, "n", value, nullptr);
        return value;
    }
};

// Some settings are also shown in the model, below the path that descriptor-device-path names.
// That path and the storage are given first, since each setting is written at the moment it is
// configured.
TEST_F(SettingsTest, ModelSettingsAreWrittenUnderTheDevicePath) {
    TestStorage storage;
    _galvesk.StartStore();
    _galvesk.SetSettingsVar("descriptor-device-path", "/commonConfig");
    _galvesk.SetStorage(&storage);
    // The firmware version is included because it goes to the parameter "version", a name unlike
    // its own. The node and the devices path are set as well but must not change the model.
    for (auto [id, text] : std::vector<std::pair<unsigned int, std::string>>{
             {kDeviceNameSetting, "My Dev"}, {kDeviceClassSetting, "Cls"}, {kFirmwareVersionSetting, "2.1"},
             {kDeviceNodeSetting, "n1"}, {kDevicesPathSetting, "d"}}) {
        _galvesk.ConfigureSetting(id, text);
    }
    // The model spells the object "commonconfig" and the path says "commonConfig", so these
    // lookups also depend on case being ignored.
    EXPECT_EQ(storage.Value("/commonConfig/name"), "My Dev");
    EXPECT_EQ(storage.Value("/commonConfig/classname"), "Cls");
    EXPECT_EQ(storage.Value("/commonConfig/version"), "2.1");
    EXPECT_EQ(storage.Value("/commonConfig/node"), "untouched") << "device-node is not shown in the model";
}

// Names are matched with their case: "Device-Name" is unknown although "device-name" is a setting.
TEST_F(SettingsTest, UnknownNameIsReportedWithItsNumber) {
    // Starts at a number that is not the expected one, so the 0 afterwards shows that a failed
    // search writes to it.
    unsigned int id = 99;
    ConsoleLogCapture log(TarvinoxLog::kError);
    EXPECT_EQ(_galvesk.CheckVarName("Device-Name", &id), 0);
    EXPECT_EQ(id, 0u);
    EXPECT_EQ(_galvesk._lastError, 36);
    EXPECT_THAT(log.Text(), HasSubstr("TQ1763E Invalid variable name (Device-Name)"));
    // A known name must give the same number in both ways, as the return value and through the
    // pointer.
    EXPECT_EQ(_galvesk.CheckVarName("presets-path", &id), kPresetsPathSetting);
    EXPECT_EQ(id, kPresetsPathSetting);
}

// Guards the table that the searches by name walk through: its length, some fixed positions and
// the absence of duplicates, since a search stops at the first match and would never reach a
// second row of the same name.
TEST(SettingsVarsTest, TableHoldsEveryNameOnceInItsOrder) {
    size_t rows = 0;
    std::vector<std::string> names;
    // The closing row has a null name and is not counted, so the table has 57 settings and one row
    // more.
    for (const SettingsVar* var = g_SettingsVars; var->name != nullptr; ++var, ++rows) names.push_back(var->name);
    EXPECT_EQ(rows, 57u);
    EXPECT_EQ(names.front(), "broadcast");
    EXPECT_EQ(names[29], "firmware-file");
    EXPECT_EQ(names[36], "log-level");
    EXPECT_EQ(names[52], "tls-level");
    EXPECT_EQ(names.back(), "log-total");
    // Sorted only after the positions were checked, as this destroys the order. It brings equal
    // names next to each other, which is the only place where adjacent_find looks for them.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(std::adjacent_find(names.begin(), names.end()), names.end());
}

// Reads a whole settings file through Start. The lines use different separators, a space, " = "
// and "=", and two of them are bad: an unknown name and an unknown section. Both are reported, and
// the interval that follows them is still taken.
TEST_F(SettingsTest, SettingsFileOfTheDevice) {
    // With the variable gone, the syslogsupport line of the file is what switches syslog off.
    unsetenv("Galvesk_Syslog");
    zqtest::writeFile("Galvesk.conf",
                      "syslogsupport no\n"
                      "device-name = \"My Dev\" ; note\n"
                      "bogus 1\n"
                      "[logging]\n"
                      "disco-interval=0x14\n");
    ConsoleLogCapture log(TarvinoxLog::kDebug);
    EXPECT_EQ(_galvesk.Start({}), kTarvinoxSuccess);
    const std::string& text = log.Text();
    EXPECT_THAT(text, HasSubstr("TQ1763E Invalid variable name (bogus)"));
    EXPECT_THAT(text, HasSubstr("TQ1741E Invalid configuration file section type (logging)"));
    EXPECT_THAT(text, HasSubstr("TQD030I disco-interval set to (0x14)"));
    EXPECT_THAT(text, HasSubstr("TQD030I syslogsupport set to (0)"));
    // The note after the semicolon is cut off, but the quotes stay part of the value.
    EXPECT_EQ(_galvesk.Stored(kDeviceNameSetting), "\"My Dev\"");
    // The store keeps the text as written, while the member below holds the converted number, 20.
    EXPECT_EQ(_galvesk.Stored(kDiscoIntervalSetting), "0x14");
    EXPECT_EQ(_galvesk._discoInterval, 20);
    EXPECT_FALSE(g_Log._syslog);
}

// The nested name must be the very same type as the one in the namespace, so that a handler
// written for either catches what get throws for a path the model does not have.
TEST(JsonModelTest, RefusedPathsThrowTheModelsOwnException) {
    static_assert(std::is_same_v<Tarvinox::JsonModel::BadPathException, Tarvinox::BadPathException>);
    const Tarvinox::JsonModel model(R"({"a": {".type": "param", ".value": "1"}})");
    ConsoleLogCapture log(TarvinoxLog::kSilent);
    EXPECT_THROW(model.get("/missing"), Tarvinox::JsonModel::BadPathException);
}

}  // namespace
