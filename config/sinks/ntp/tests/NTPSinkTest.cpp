// The installed time-service sink driven through the daemon's registry: the chrony
// configuration and key files, setting the clock by hand, and chrony's live reports.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "ConfigConstants.h"
#include "DaemonStatus.h"
#include "FakeCommands.h"
#include "IConfigSink.h"
#include "LogCapture.h"
#include "ParseJson.h"
#include "ReplacedFile.h"
#include "SinkHarness.h"
#include "SinkStatus.h"
#include "TestFiles.h"
#include "ZqLogger.h"

namespace {

using zqtest::clearFakeCommands;
using zqtest::clearFakeFailures;
using zqtest::fakeCommands;
using zqtest::FakeFailure;
using zqtest::fileMode;
using zqtest::LogCapture;
using zqtest::parseJson;
using zqtest::readFile;
using zqtest::ReplacedFile;
using zqtest::SinkHarness;

// Written out rather than taken from the sink's header, so renaming the logger there makes the log
// checks fail.
const char* const kLogger = "NTPConfigSinkLogger";
// The program replaced by a script in the test of the live reports.
const char* const kChronyc = "/usr/bin/chronyc";

// Puts the text between the brackets as it is, so one call can also carry several entries
// separated by commas.
std::string serverChange(const std::string& entry) {
    return R"({"server": [)" + entry + "]}";
}

std::string keysChange(const std::string& entry) {
    return R"({"keys": [)" + entry + "]}";
}

// Has a key number, so that losing it in a later change shows in the file as a missing "key 3".
const std::string kServer5 =
    R"({"msgid": "ntpclient", "operation": "add", "host": "10.0.0.5", "keyseq": "3"})";
const std::string kServer5Line = "server 10.0.0.5 iburst key 3 maxpoll 10 minpoll 6\n";

// Builds the entry that sets the clock. The texts are inserted without JSON escaping, so they must
// not hold quotes or backslashes. "cid" can be changed to try a command other than "settime".
std::string settime(const std::string& cmdp, const std::string& cid = "settime") {
    return R"({"msgid": "ntpserver", "operation": "chronyc", "chronycp": {"cid": ")" + cid +
           R"(", "cmdp": ")" + cmdp + R"("}})";
}

// Gives each test a sink loaded through the daemon's registry, empty "server" and "keys" arrays,
// no chrony files and no recorded commands.
class NTPSink : public testing::Test {
protected:
    void SetUp() override {
        sink = std::make_unique<SinkHarness>("ntp", "libhelvik.so");
        // Sets the stored data directly instead of applying a change, so no file is written from
        // it.
        sink->setStored(R"({"server": [], "keys": []})");
        // Removing a file that does not exist is not an error, so this also works for the first
        // test.
        std::filesystem::remove(CHRONY_CONF_PATH);
        std::filesystem::remove(CHRONY_KEYS_PATH);
        clearFakeFailures();
        // Comes last, so commands run while the sink was being set up do not count in the tests
        // that expect none.
        clearFakeCommands();
    }
    void TearDown() override {
        // The sink is destroyed here, before the fixture itself, so it is gone by the time the
        // failures are cleared.
        sink.reset();
        clearFakeFailures();
    }

    // Applies one change and checks the configuration file and the stored "server" array.
    void expectServers(const std::string& change, const std::string& file,
                       const std::string& storedServers) {
        SCOPED_TRACE(change);
        // The file and the stored array are checked after each change because both come from the
        // same merged entries and must agree in content and order.
        EXPECT_EQ(sink->change(change), UpdateStatus::Applied);
        EXPECT_EQ(readFile(CHRONY_CONF_PATH), file);
        EXPECT_EQ(sink->stored()["server"], parseJson(storedServers));
    }

    // Held by pointer because it is created in SetUp and destroyed in TearDown, not together with
    // the fixture.
    std::unique_ptr<SinkHarness> sink;
};

// The steps build on each other: each expectation holds the result of all the changes before it,
// so a step cannot be moved or dropped without changing those that follow.
TEST_F(NTPSink, ATableOfServerChanges) {
    const std::string other = R"({"msgid": "ntpclient", "operation": "add", "host": "ntp.example.com"})";
    const std::string otherLine = "server ntp.example.com iburst maxpoll 10 minpoll 6\n";
    const std::string enable = R"({"msgid": "ntpserver", "operation": "enable"})";
    const std::string disable = R"({"msgid": "ntpserver", "operation": "disable"})";
    const std::string subnet =
        R"({"msgid": "ntpserver", "operation": "add", "access": "allow", "host": "192.168.1.0/24"})";
    const std::string rule5 =
        R"({"msgid": "ntpserver", "operation": "add", "access": "deny", "host": "10.0.0.5"})";
    const std::string server5NoKey =
        R"({"msgid": "ntpclient", "operation": "add", "host": "10.0.0.5"})";
    const std::string server5NoKeyLine = "server 10.0.0.5 iburst maxpoll 10 minpoll 6\n";
    const std::string keyFile =
        R"({"msgid": "ntpclient", "operation": "add", "keyfile": "/mnt/data/etc/chrony.d/chrony.keys"})";

    expectServers(serverChange(kServer5), kServer5Line, "[" + kServer5 + "]");
    // The same entry a second time adds no second line.
    expectServers(serverChange(kServer5), kServer5Line, "[" + kServer5 + "]");
    expectServers(serverChange(other), kServer5Line + otherLine, "[" + kServer5 + ", " + other + "]");
    expectServers(serverChange(enable), kServer5Line + otherLine + "allow\n",
                  "[" + kServer5 + ", " + other + ", " + enable + "]");
    expectServers(serverChange(subnet), kServer5Line + otherLine + "allow\nallow 192.168.1.0/24\n",
                  "[" + kServer5 + ", " + other + ", " + enable + ", " + subnet + "]");
    expectServers(serverChange(subnet), kServer5Line + otherLine + "allow\nallow 192.168.1.0/24\n",
                  "[" + kServer5 + ", " + other + ", " + enable + ", " + subnet + "]");
    // "disable" takes the place of the stored "enable", third in the array, so "port 0" stands
    // where "allow" stood and the subnet rule stays behind it.
    expectServers(serverChange(disable), kServer5Line + otherLine + "port 0\nallow 192.168.1.0/24\n",
                  "[" + kServer5 + ", " + other + ", " + disable + ", " + subnet + "]");
    // A rule for the time server's own address is a rule, not a time server.
    expectServers(serverChange(rule5),
                  kServer5Line + otherLine + "port 0\nallow 192.168.1.0/24\ndeny 10.0.0.5\n",
                  "[" + kServer5 + ", " + other + ", " + disable + ", " + subnet + ", " + rule5 + "]");
    // The server is replaced in first position and loses its key number. The deny rule for the
    // same address, at the end, is not affected.
    expectServers(serverChange(server5NoKey),
                  server5NoKeyLine + otherLine + "port 0\nallow 192.168.1.0/24\ndeny 10.0.0.5\n",
                  "[" + server5NoKey + ", " + other + ", " + disable + ", " + subnet + ", " + rule5 + "]");
    expectServers(serverChange(R"({"msgid": "ntpserver", "operation": "delete", "access": "allow",
                                   "host": "192.168.1.0/24"})"),
                  server5NoKeyLine + otherLine + "port 0\ndeny 10.0.0.5\n",
                  "[" + server5NoKey + ", " + other + ", " + disable + ", " + rule5 + "]");
    expectServers(serverChange(R"({"msgid": "ntpclient", "operation": "delete", "host": "10.0.0.5"})"),
                  otherLine + "port 0\ndeny 10.0.0.5\n",
                  "[" + other + ", " + disable + ", " + rule5 + "]");
    expectServers(serverChange(keyFile),
                  otherLine + "port 0\ndeny 10.0.0.5\nkeyfile /mnt/data/etc/chrony.d/chrony.keys\n",
                  "[" + other + ", " + disable + ", " + rule5 + ", " + keyFile + "]");
    // Writing the files runs no command; chronyc is called for clock settings and reports.
    EXPECT_TRUE(fakeCommands().empty());

    // The daemon hands the stored data back through the schema when it starts from a new
    // document: it passes and gives the same file.
    const Json::Value stored = sink->stored();
    const std::string file = readFile(CHRONY_CONF_PATH);
    // With the file gone, the comparison below can only succeed if the change writes it again.
    std::filesystem::remove(CHRONY_CONF_PATH);
    // Merging the stored entries into themselves finds a match for each one, so nothing is doubled
    // or moved.
    EXPECT_EQ(sink->change(stored.toStyledString()), UpdateStatus::Applied);
    EXPECT_EQ(sink->stored(), stored);
    EXPECT_EQ(readFile(CHRONY_CONF_PATH), file);
}

// The limit is on the size of the array after the change has been merged, not on the number of
// entries a change brings.
TEST_F(NTPSink, ServersAndKeysKeepAtMost64EntriesOverManyChanges) {
    std::string servers;
    std::string keys;
    for (int i = 0; i < 64; ++i) {
        servers += std::string(i ? ", " : "") + R"({"msgid": "ntpclient", "operation": "add", )" +
                   R"("host": "10.0.)" + std::to_string(i) + R"(.1"})";
        keys += std::string(i ? ", " : "") + R"({"operation": "add", "seq": ")" +
                std::to_string(i + 1) + R"(", "passwd": "K"})";
    }
    // Fills both arrays in one go rather than with 64 changes each.
    sink->setStored(R"({"server": [)" + servers + R"(], "keys": [)" + keys + "]}");
    const Json::Value full = sink->stored();
    LogCapture log(kLogger);
    EXPECT_EQ(sink->change(serverChange(
                  R"({"msgid": "ntpclient", "operation": "add", "host": "10.1.0.1"})")),
              UpdateStatus::PartlyApplied);
    // Number 99 is not among 1 to 64, so this would be a 65th key and not a replacement.
    EXPECT_EQ(sink->change(keysChange(R"({"operation": "add", "seq": "99", "passwd": "K"})")),
              UpdateStatus::PartlyApplied);
    // Both arrays stay exactly as they were; no older entry is pushed out to make room.
    EXPECT_EQ(sink->stored(), full);
    EXPECT_TRUE(LogCapture::contains(
        ZQ_LOG_ERROR, "<NTP SINK> Refusing {\"host\":\"10.1.0.1\",\"msgid\":\"ntpclient\","
                      "\"operation\":\"add\"}: server keeps at most 64 entries"));
    // The message quotes the refused entry, so the password has to be masked here as well.
    EXPECT_TRUE(LogCapture::contains(
        ZQ_LOG_ERROR, "<NTP SINK> Refusing {\"operation\":\"add\",\"passwd\":\"********\",\"seq\":"
                      "\"99\"}: keys keeps at most 64 entries"));
    // Changing an entry, or one out and one in, is taken.
    EXPECT_EQ(sink->change(serverChange(
                  R"({"msgid": "ntpclient", "operation": "delete", "host": "10.0.0.1"},
                     {"msgid": "ntpclient", "operation": "add", "host": "10.1.0.1"})")),
              UpdateStatus::Applied);
    // Number 1 is already stored, so the key is replaced and the count stays at 64.
    EXPECT_EQ(sink->change(keysChange(R"({"operation": "add", "seq": "1", "passwd": "L"})")),
              UpdateStatus::Applied);
    EXPECT_EQ(sink->stored()["server"].size(), 64u);
    EXPECT_EQ(sink->stored()["keys"].size(), 64u);
}

TEST_F(NTPSink, TheFactoryDataWritesEmptyFiles) {
    // Starts without the two members, unlike the fixture's empty arrays, so the change has to
    // create them.
    sink->setStored("{}");
    EXPECT_EQ(sink->change(R"({"server": [], "keys": []})"), UpdateStatus::Applied);
    EXPECT_EQ(sink->stored(), parseJson(R"({"server": [], "keys": []})"));
    EXPECT_EQ(readFile(CHRONY_CONF_PATH), "");
    EXPECT_EQ(readFile(CHRONY_KEYS_PATH), "");
    // Checked separately from the content: an empty configuration still has to be a file that
    // exists.
    EXPECT_TRUE(std::filesystem::exists(CHRONY_CONF_PATH));
    EXPECT_EQ(fileMode(CHRONY_KEYS_PATH), 0600);
}

// An empty array means "no changes", not "no entries".
TEST_F(NTPSink, EmptyChangesRewriteTheFileFromTheStoredEntries) {
    expectServers(R"({"server": []})", "", "[]");
    EXPECT_TRUE(std::filesystem::exists(CHRONY_CONF_PATH));

    // The entry is now stored but not yet in the file, so the line expected next can only come
    // from the stored data.
    sink->setStored(R"({"server": [)" + kServer5 + R"(], "keys": []})");
    expectServers(R"({"server": []})", kServer5Line, "[" + kServer5 + "]");
    std::filesystem::remove(CHRONY_CONF_PATH);
    // An entry that equals the stored one still leads to a rewrite, which brings back a file that
    // was deleted.
    expectServers(serverChange(kServer5), kServer5Line, "[" + kServer5 + "]");
}

TEST_F(NTPSink, AFileThatCannotBeWrittenLeavesTheStoredDataAlone) {
    // Gives the stored data some content first, so that a loss would show.
    ASSERT_EQ(sink->change(serverChange(kServer5)), UpdateStatus::Applied);
    const Json::Value before = sink->stored();
    // Without the folder the files cannot be created. This also works for root, whom file
    // permissions would not stop.
    std::filesystem::remove_all(CHRONY_DIR);
    LogCapture log(kLogger);
    sink->change(serverChange(R"({"msgid": "ntpserver", "operation": "enable"})"));
    sink->change(keysChange(R"({"operation": "add", "seq": "1", "passwd": "p"})"));
    // Put back before the checks, since the tests that follow need the folder to write their
    // files.
    std::filesystem::create_directories(CHRONY_DIR);
    // Neither the "enable" entry nor the key was kept: stored data that ran ahead of the files
    // would describe settings chrony never got.
    EXPECT_EQ(sink->stored(), before);
    EXPECT_TRUE(LogCapture::contains(ZQ_LOG_ERROR, "<NTP SINK> Can't open file " + CHRONY_CONF_PATH));
    EXPECT_TRUE(LogCapture::contains(ZQ_LOG_ERROR, "<NTP SINK> Can't open file " + CHRONY_KEYS_PATH));
}

TEST_F(NTPSink, KeysGoToAFileOnlyTheOwnerReads) {
    // One change and the complete key file expected after it, counting the steps before it.
    struct Step {
        std::string entry;
        std::string file;
    };
    // The third step replaces key 1 in first position. The last one deletes by number alone: the
    // password it carries differs from the stored one and does not matter.
    const std::vector<Step> steps = {
        {R"({"operation": "add", "seq": "1", "encryption": "SHA1", "passwd": "FirstSecret"})",
         "1 SHA1 FirstSecret\n"},
        {R"({"operation": "add", "seq": "2", "encryption": "MD5", "display": "HEX", "passwd": "A1B2C3"})",
         "1 SHA1 FirstSecret\n2 MD5 HEX:A1B2C3\n"},
        {R"({"operation": "add", "seq": "1", "encryption": "SHA1", "passwd": "NewSecret"})",
         "1 SHA1 NewSecret\n2 MD5 HEX:A1B2C3\n"},
        {R"({"operation": "add", "seq": "7", "passwd": "Plain"})",
         "1 SHA1 NewSecret\n2 MD5 HEX:A1B2C3\n7 Plain\n"},
        {R"({"operation": "delete", "seq": "1", "passwd": "abcdefghijklmnop"})",
         "2 MD5 HEX:A1B2C3\n7 Plain\n"},
    };
    // Covers the whole loop, so the search for passwords below sees the messages of all five
    // steps.
    LogCapture log(kLogger);
    for (const Step& step : steps) {
        SCOPED_TRACE(step.entry);
        EXPECT_EQ(sink->change(keysChange(step.entry)), UpdateStatus::Applied);
        EXPECT_EQ(readFile(CHRONY_KEYS_PATH), step.file);
        // Checked after each step because a file that is replaced as a whole gets its mode anew
        // each time.
        EXPECT_EQ(fileMode(CHRONY_KEYS_PATH), 0600);
    }
    // The delete itself is not stored; only the keys that remain are.
    EXPECT_EQ(sink->stored()["keys"],
              parseJson(R"([{"operation": "add", "seq": "2", "encryption": "MD5",
                                      "display": "HEX", "passwd": "A1B2C3"},
                                     {"operation": "add", "seq": "7", "passwd": "Plain"}])"));
    // Two of the passwords contain the word "Secret" for this search, so one left unmasked in a
    // message would be found.
    for (const std::string& text : LogCapture::texts())
        EXPECT_EQ(text.find("Secret"), std::string::npos) << text;

    const Json::Value stored = sink->stored();
    EXPECT_EQ(sink->change(stored.toStyledString()), UpdateStatus::Applied);
    EXPECT_EQ(sink->stored(), stored);
    EXPECT_EQ(readFile(CHRONY_KEYS_PATH), "2 MD5 HEX:A1B2C3\n7 Plain\n");
}

// Runs with the installed schema in place. Both files and both arrays have content beforehand, so
// an unwanted rewrite or merge would show.
TEST_F(NTPSink, RefusedValuesLeaveFilesAndStoredDataAlone) {
    ASSERT_EQ(sink->change(serverChange(kServer5)), UpdateStatus::Applied);
    ASSERT_EQ(sink->change(keysChange(R"({"operation": "add", "seq": "1", "passwd": "p"})")),
              UpdateStatus::Applied);
    const Json::Value before = sink->stored();
    // Besides unsafe values, the list has two clock settings that must not reach a command, and a
    // change whose unknown member "other" comes along with a valid "server".
    const std::vector<std::string> refused = {
        keysChange(R"({"operation": "add", "seq": "1 2", "passwd": "p"})"),
        keysChange(R"({"operation": "add", "seq": "1", "passwd": "p\n2 MD5 q"})"),
        keysChange(R"({"operation": "add", "seq": "1", "passwd": "p q"})"),
        serverChange(R"({"msgid": "ntpclient", "operation": "add", "host": "10.0.0.9\nallow all"})"),
        serverChange(R"({"msgid": "ntpclient", "operation": "add", "host": "bad host"})"),
        serverChange(R"({"msgid": "ntpclient", "operation": "add", "host": "10.0.0.9", "keyseq": "1 2"})"),
        serverChange(R"({"msgid": "ntpserver", "operation": "add", "access": "allow", "host": "10.0.0.0/33"})"),
        serverChange(R"({"msgid": "ntpserver", "operation": "add", "access": "port", "host": "10.0.0.0"})"),
        serverChange(R"({"msgid": "ntpclient", "operation": "add", "keyfile": "/etc/../etc/shadow"})"),
        serverChange(settime("2024-01-02 03:04:05; reboot")),
        serverChange(settime("$(reboot)")),
        R"({"server": [], "other": []})",
    };
    // A row that left something behind would also make the rows after it fail, since they are
    // compared with the same state.
    for (const std::string& change : refused) {
        SCOPED_TRACE(change);
        EXPECT_EQ(sink->change(change), UpdateStatus::PartlyApplied);
        EXPECT_EQ(readFile(CHRONY_CONF_PATH), kServer5Line);
        EXPECT_EQ(readFile(CHRONY_KEYS_PATH), "1 p\n");
        EXPECT_EQ(sink->stored(), before);
        EXPECT_TRUE(fakeCommands().empty());
    }
}

TEST_F(NTPSink, WithAnEditedSchemaTheSinkStillRefusesWhatCannotGoIntoItsFiles) {
    ASSERT_EQ(sink->change(serverChange(kServer5)), UpdateStatus::Applied);
    // An empty JSON schema accepts any document, so from here on only the sink's own checks can
    // stop a value.
    ReplacedFile schema(NTP_SCHEMA_PATH, "{}");
    const Json::Value before = sink->stored();
    const std::vector<std::string> refused = {
        keysChange(R"({"operation": "add", "seq": "1 2", "passwd": "p"})"),
        keysChange(R"({"operation": "add", "seq": "1", "passwd": "p\n2 MD5 q"})"),
        keysChange(R"({"operation": "add", "seq": "1", "passwd": "p\u0000\n2 MD5 q"})"),
        serverChange(R"({"msgid": "ntpclient", "operation": "add", "host": "10.0.0.9\nallow all"})"),
        serverChange(R"({"msgid": "ntpclient", "operation": "add", "host": "10.0.0.9\u0000\nallow all"})"),
        serverChange(R"({"msgid": "ntpserver", "operation": "add", "access": "allow\nport 0", "host": "10.0.0.0"})"),
        serverChange(settime("2024-01-02 03:04:05; reboot")),
        serverChange(settime("2023-02-29 10:00:00")),
        serverChange(settime("2024-01-02 03:04:05", "makestep")),
        R"({"server": {"msgid": "ntpclient"}})",
    };
    for (const std::string& change : refused) {
        SCOPED_TRACE(change);
        LogCapture log(kLogger);
        // Which status other than Applied comes back is left open, because the rows fail at
        // different points.
        EXPECT_NE(sink->change(change), UpdateStatus::Applied);
        EXPECT_EQ(readFile(CHRONY_CONF_PATH), kServer5Line);
        // The key file may be missing or empty here, but it must hold no key.
        EXPECT_FALSE(std::filesystem::exists(CHRONY_KEYS_PATH) &&
                     readFile(CHRONY_KEYS_PATH) != "");
        EXPECT_EQ(sink->stored(), before);
        EXPECT_TRUE(fakeCommands().empty());
        // A refusal must not be silent: each row has to leave at least one message in the sink's
        // log.
        EXPECT_FALSE(LogCapture::lines().empty());
    }
}

// A clock setting is an action, not configuration, so it is neither stored nor written to the
// file.
TEST_F(NTPSink, SettingTheClockRunsChronycWithTheDateAndTimeOnly) {
    ASSERT_EQ(sink->change(serverChange(kServer5)), UpdateStatus::Applied);
    const Json::Value before = sink->stored();
    // The long form with the redirection and the bare date and time must lead to the same
    // commands.
    for (const std::string& cmdp : {std::string("chronyc settime 2024-01-02 03:04:05 2>&1 > /dev/null"),
                                    std::string("2024-01-02 03:04:05")}) {
        SCOPED_TRACE(cmdp);
        clearFakeCommands();
        // The other entries of a change that sets the clock are not applied.
        const std::string other = R"({"msgid": "ntpclient", "operation": "add", "host": "10.0.0.6"})";
        EXPECT_EQ(sink->change(R"({"server": [)" + other + ", " + settime(cmdp) + "]}"),
                  UpdateStatus::Applied);
        // The order matters: chronyd accepts settime only after manual mode has been turned on.
        // The redirection from the request is not passed on.
        EXPECT_EQ(fakeCommands(),
                  (std::vector<std::string>{"chronyc manual on", "chronyc settime 2024-01-02 03:04:05"}));
        EXPECT_EQ(readFile(CHRONY_CONF_PATH), kServer5Line);
        EXPECT_EQ(sink->stored(), before);
    }
}

// When turning on manual mode fails, the clock setting is given up and the change is reported as
// only partly applied.
TEST_F(NTPSink, ASettimeThatFailsIsReported) {
    // The command made to fail, the commands that are still expected to run, and the message the
    // sink logs.
    struct Case {
        std::string failing;
        std::vector<std::string> commands;
        std::string logged;
    };
    // Only "manual on" is recorded, which shows that settime is not tried after the failure.
    const std::vector<Case> cases = {
        {"chronyc", {"chronyc manual on"}, "<NTP SINK> Failed to enable set time command"},
    };
    for (const Case& c : cases) {
        const FakeFailure failing(c.failing, 1);
        clearFakeCommands();
        LogCapture log(kLogger);
        // A second capture, because the message naming the key comes from the base class, which
        // has a logger of its own.
        LogCapture base("BaseConfigSinkLogger");
        EXPECT_EQ(sink->change(serverChange(settime("2024-01-02 03:04:05"))),
                  UpdateStatus::PartlyApplied);
        EXPECT_EQ(fakeCommands(), c.commands);
        EXPECT_TRUE(LogCapture::contains(ZQ_LOG_ERROR, c.logged));
        EXPECT_TRUE(LogCapture::contains(ZQ_LOG_ERROR, "Something went wrong for this key: server"));
    }
}

TEST_F(NTPSink, ChronysReportsAreLiveValues) {
    auto chronyc = std::make_unique<ReplacedFile>(
        kChronyc, "#!/bin/sh\necho \"chronyc $*\" >> /run/fake-commands.log\n"
                  "printf 'report of %s\\nsecond line\\n' \"$*\"\n");
    struct Case {
        const char* member;
        const char* report;
    };
    // The client list is the one report asked for with "-a".
    const std::vector<Case> cases = {
        {"cmd_chronyc_tracking", "report of tracking\nsecond line\n"},
        {"cmd_chronyc_sources", "report of sources\nsecond line\n"},
        {"cmd_chronyc_clients", "report of -a clients\nsecond line\n"},
    };
    // Taken before the reads, to show that fetching a virtual property adds nothing to the
    // document.
    const Json::Value before = sink->document();
    for (const Case& c : cases) {
        Json::Value out;
        EXPECT_EQ(sink->vGet(c.member, out), SinkStatus::Success) << c.member;
        // The output is passed on in full, with both lines and the final line break.
        EXPECT_EQ(out, Json::Value(c.report));
    }
    // Ends the replacement as soon as the reads are done.
    chronyc.reset();
    // One call for each read and in the same order: nothing is fetched ahead or asked twice.
    EXPECT_EQ(fakeCommands(),
              (std::vector<std::string>{"chronyc tracking", "chronyc sources", "chronyc -a clients"}));
    EXPECT_EQ(sink->document(), before);
    Json::Value out = "untouched";
    // "server" is an ordinary property, so asking for it as a virtual one fails and leaves the
    // output value alone.
    EXPECT_EQ(sink->vGet("server", out), SinkStatus::UnknownKey);
    EXPECT_EQ(out, Json::Value("untouched"));
}

// Reset works on the files only. The stored entries stay, so a later change can write the files
// from them again.
TEST_F(NTPSink, ResetRemovesTheChronyFiles) {
    ASSERT_EQ(sink->change(serverChange(kServer5)), UpdateStatus::Applied);
    ASSERT_EQ(sink->change(keysChange(R"({"operation": "add", "seq": "1", "passwd": "p"})")),
              UpdateStatus::Applied);
    const Json::Value before = sink->stored();
    LogCapture log(kLogger);
    EXPECT_EQ(sink->reset(), RegistryStatus::Done);
    EXPECT_FALSE(std::filesystem::exists(CHRONY_CONF_PATH));
    EXPECT_FALSE(std::filesystem::exists(CHRONY_KEYS_PATH));
    // The folder itself must survive, because the files cannot be written without it.
    EXPECT_TRUE(std::filesystem::exists(CHRONY_DIR));
    EXPECT_EQ(sink->stored(), before);
    EXPECT_TRUE(LogCapture::contains(ZQ_LOG_INFO, "Removing " + CHRONY_DIR + " files"));

    // Second part: the same reset when there is no folder at all.
    std::filesystem::remove_all(CHRONY_DIR);
    // Created directly instead of through the registry, so the sink's own methods can be called
    // and their results seen.
    const auto own = SinkHarness::create("libhelvik.so");
    // A missing folder leaves nothing to remove and does not count as a failure.
    EXPECT_EQ(own->resetConfig(), SinkStatus::Success);
    EXPECT_EQ(own->preInitialize(), SinkStatus::Success);
    // After these two calls the folder is there again, ready for the files.
    EXPECT_TRUE(std::filesystem::exists(CHRONY_DIR));
}

TEST_F(NTPSink, TheSinksNamesAndConstants) {
    const auto own = SinkHarness::create("libhelvik.so");
    EXPECT_STREQ(own->getName(), "NTPConfigSink");
    EXPECT_STREQ(own->getVersion(), "1");
    EXPECT_EQ(own->getSchemaPath(), NTP_SCHEMA_PATH);
    Json::Value data;
    // The sink leaves itself out of an export, which it reports with a status of its own rather
    // than as an error.
    EXPECT_EQ(own->exportConfig(data), SinkStatus::Omitted);
    EXPECT_EQ(own->initialize(), SinkStatus::Success);
}

}  // namespace
