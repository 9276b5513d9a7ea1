// Needs the sandbox: it listens on /dev/log, and its name look-ups cannot reach a name server.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <iostream>
#include <string>
#include <syslog.h>
#include <thread>
#include <vector>

#include "SocketHost.h"
#include "SyslogListener.h"
#include "TarvinoxLog.h"
#include "TarvinoxLoggable.h"
#include "TarvinoxStatus.h"
#include "TarvinoxURI.h"
#include "TestDirectory.h"
#include "TestFiles.h"

namespace {

using sturmetest::TestDirectory;
using zqtest::exists;
using zqtest::readFile;
using zqtest::SyslogListener;
using zqtest::SyslogRecord;

class TarvinoxSyslog : public ::testing::Test {
protected:
    TestDirectory _dir;
    TarvinoxLog _log;

    void SetUp() override {
        ASSERT_FALSE(_dir.Path().empty());
        _log._syslog = true;
    }

    static void ExpectRecord(const SyslogRecord& r, int priority, const std::string& text) {
        EXPECT_EQ(r.identity, "Tarvinox") << r.raw;
        EXPECT_EQ(r.facility, LOG_LOCAL1) << r.raw;
        EXPECT_EQ(r.priority, priority) << r.raw;
        EXPECT_EQ(r.text, text) << r.raw;
    }
};

TEST_F(TarvinoxSyslog, WriteGoesOutAtThePriorityOfTheLogsOwnLevel) {
    struct Case {
        unsigned int level;
        int priority;
    };
    const std::vector<Case> cases = {
        {1, LOG_ERR},  {2, LOG_WARNING}, {3, LOG_INFO},  {4, LOG_INFO},
        {5, LOG_INFO}, {6, LOG_DEBUG},   {7, LOG_DEBUG}, {9, LOG_DEBUG},
    };
    SyslogListener listener;
    for (const Case& c : cases) {
        _log._level = c.level;
        _log.Write("line at " + std::to_string(c.level));
    }
    const auto records = listener.receive(cases.size());
    ASSERT_EQ(records.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i) ExpectRecord(records[i], cases[i].priority, "line at " + std::to_string(cases[i].level));
}

TEST_F(TarvinoxSyslog, SyslogAloneGetsTheLineAndLevelZeroSendsNothing) {
    _log._level = 0;
    SyslogListener listener;
    testing::internal::CaptureStdout();
    _log.Write("silent");
    _log._level = 3;
    _log.Write("only to syslog %s %d");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << "no console echo while syslog is on";
    EXPECT_FALSE(exists("Tarvinox.log")) << "no file while syslog is on";
    const auto records = listener.receive(2, 500);
    ASSERT_EQ(records.size(), 1u);
    ExpectRecord(records[0], LOG_INFO, "only to syslog %s %d");
}

TEST_F(TarvinoxSyslog, AFloodIsLimitedAndTheNextLineAfterItSaysHowManyWereLeftOut) {
    // A rate low enough that however slowly a loaded machine writes the flood, most of it
    // is left out; the lines that do go mid-flood each follow a note of their own.
    _log._linesPerSecond = 10;
    _log._lineBurst = 100;
    SyslogListener listener;
    constexpr int kLines = 3000;
    const std::string flood = "TQ7501E Unable to set (flood)";
    const std::string notePrefix = "TQ8002W Log lines left out (";
    // Written beside the listener: a sender whose lines nobody reads would wait.
    std::thread writer([this] {
        for (int i = 0; i < kLines; ++i) TarvinoxLog::ErrorWithArg(&_log, "TQ7501E Unable to set", std::string("flood"));
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        TarvinoxLog::ErrorWithArg(&_log, "TQ7050E Error while adding listener", std::string("after the flood"));
    });
    std::vector<SyslogRecord> records = listener.receive(kLines + 2, 4000);
    writer.join();
    const std::vector<SyslogRecord> more = listener.receive(kLines + 2, 500);
    records.insert(records.end(), more.begin(), more.end());
    std::cout << kLines << " lines written: " << records.size() << " sent to syslog\n";
    ASSERT_GE(records.size(), 2u);
    EXPECT_LT(records.size(), static_cast<std::size_t>(kLines / 2));
    ExpectRecord(records.back(), LOG_ERR, "TQ7050E Error while adding listener (after the flood)");
    const SyslogRecord& note = records[records.size() - 2];
    EXPECT_EQ(note.priority, LOG_WARNING) << note.raw;
    EXPECT_EQ(note.text.rfind(notePrefix, 0), 0u) << note.raw;
    // Every line of the flood was either sent or counted in a note.
    std::size_t sent = 0, counted = 0;
    for (std::size_t i = 0; i + 1 < records.size(); ++i) {
        if (records[i].text == flood) {
            ++sent;
        } else {
            ASSERT_EQ(records[i].text.rfind(notePrefix, 0), 0u) << records[i].raw;
            counted += std::stoul(records[i].text.substr(notePrefix.size()));
        }
    }
    EXPECT_EQ(sent + counted, static_cast<std::size_t>(kLines));
}

TEST_F(TarvinoxSyslog, HelpersSendAtTheLinesOwnLevel) {
    _log._level = 7;
    SyslogListener listener;
    TarvinoxLog::WriteAtLevel(&_log, 1, "TQ1386E failed");
    TarvinoxLog::WriteAtLevelWithArg(&_log, 2, "TQ1000W warned", int32_t{-1});
    TarvinoxLog::DetailWithArg(&_log, "detail", std::string("d"));
    TarvinoxLog::ErrorWithArg(&_log, "error", uint32_t{7});
    TarvinoxLog::WriteAtLevel(&_log, 6, "trace");
    LogWithDetail(&_log, 2, "with", "detail");
    const auto records = listener.receive(6);
    ASSERT_EQ(records.size(), 6u);
    ExpectRecord(records[0], LOG_ERR, "TQ1386E failed");
    ExpectRecord(records[1], LOG_WARNING, "TQ1000W warned (-1)");
    ExpectRecord(records[2], LOG_INFO, "detail (d)");
    ExpectRecord(records[3], LOG_ERR, "error (7)");
    ExpectRecord(records[4], LOG_DEBUG, "trace");
    ExpectRecord(records[5], LOG_WARNING, "with (detail)");
}

TEST_F(TarvinoxSyslog, SetSyslogSupportConfirmsAtInfo) {
    _log._syslog = false;
    TarvinoxLoggable loggable;
    loggable._log = &_log;
    SyslogListener listener;
    _log._level = 2;
    loggable.SetSyslogSupport(true);
    EXPECT_TRUE(_log._syslog);
    _log._level = 3;
    loggable.SetSyslogSupport(true);
    const auto records = listener.receive(2, 500);
    ASSERT_EQ(records.size(), 1u);
    ExpectRecord(records[0], LOG_INFO, "TQD030I syslogsupport set to (1)");
}

TEST_F(TarvinoxSyslog, TurningSyslogOffResumesTheFile) {
    SyslogListener listener;
    _log.Write("to syslog");
    _log._syslog = false;
    _log._consoleEcho = false;
    _log.Write("to the file");
    EXPECT_EQ(listener.receive(2, 300).size(), 1u);
    EXPECT_NE(readFile("Tarvinox.log").find("to the file"), std::string::npos);
}

// No name server is reachable in the sandbox, so a name outside /etc/hosts fails fast.
TEST(TarvinoxResolution, UnresolvableNamesFail) {
    Tarvinox::TarvinoxURI uri;
    EXPECT_EQ(uri.Put("http://no-such-host.invalid:8080/x"), kTarvinoxFailure);
    EXPECT_EQ(uri.GetIPGenAddr(), nullptr);
    EXPECT_EQ(uri._port, 8080);
    EXPECT_EQ(uri._path, "/x") << "the fields hold what was parsed";

    Tarvinox::SocketHost host;
    host._ipv4Address = 0x01020304u;
    std::strcpy(host._hostName, "no-such-host.invalid");
    EXPECT_EQ(host.GetHostByName(), kTarvinoxFailure);
    EXPECT_EQ(host._lastError, Tarvinox::SocketHost::kErrorHostLookup);
    EXPECT_EQ(host._ipv4Address, 0x01020304u) << "a failed look-up keeps the address";
    EXPECT_EQ(host.GetHostByNamev6(), kTarvinoxFailure);
}

TEST(TarvinoxResolution, NameFillingTheWholeFieldIsCutToItsLastCharacter) {
    Tarvinox::SocketHost host;
    std::memset(host._hostName, 'a', sizeof host._hostName);
    EXPECT_EQ(host.GetHostByName(), kTarvinoxFailure);
    EXPECT_EQ(host._hostName[Tarvinox::SocketHost::kMaxHostName], '\0') << "nothing is read beyond the field";
    EXPECT_EQ(host.GetHostByNamev6(), kTarvinoxFailure);
}

}  // namespace
