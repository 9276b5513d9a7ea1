// The installed brendiq in compliance mode: refused parameters, the report's name, and a
// device that refuses the connection. Needs the sandbox: it runs the installed program and
// uses the network.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "FakeDevice.h"
#include "LoopbackSockets.h"
#include "ReportFiles.h"
#include "TestFiles.h"
#include "Program.h"
#include "TestDirectory.h"

namespace {

using brendiqtest::ClosedPort;
using brendiqtest::ReportFiles;
using testing::HasSubstr;
using testing::Not;

// The subject travels as a single argument, spaces included.
zqtest::ProgramResult Compliance(const std::string& subject, const std::string& address,
                                 const std::string& port) {
    return zqtest::runProgram({"brendiq", "compliance", subject, address, port}, 120000);
}

/// "YYYYMMDD-hhmmss" of `when` in UTC.
std::string UtcStamp(std::time_t when) {
    struct tm broken = {};
    gmtime_r(&when, &broken);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &broken);
    return text;
}

// Each case spoils one parameter and leaves the other two valid, so the message can be traced to
// it. The 33-character subject is one past the limit, and "10.1.1" lacks its fourth part.
TEST(ComplianceProgram, RefusedParametersWriteTheirMessageAndNoReport) {
    struct Case {
        std::string subject, address, port, message;
    };
    const std::vector<Case> cases = {
        {"dev", "127.0.0.1", "0", "The port must be between 1 and 65535, inclusive."},
        {"dev", "127.0.0.1", "80a", "The port must be numeric."},
        {"dev", "10.1.1", "4197", "The IP address does not appear valid."},
        {std::string(33, 'n'), "127.0.0.1", "4197",
         "The test name exceeds the maximum length of 32 characters."},
    };
    for (const Case& c : cases) {
        // A fresh directory for each case, so that a report left by one cannot be counted against
        // the next.
        sturmetest::TestDirectory directory;
        ASSERT_FALSE(directory.Path().empty());
        const zqtest::ProgramResult run = Compliance(c.subject, c.address, c.port);
        EXPECT_EQ(run.status, 0) << run.errors;
        EXPECT_THAT(run.output, HasSubstr("\n\n" + c.message + "\n\nEnd of Tarvinox Compliance tests\n"));
        EXPECT_THAT(run.output, Not(HasSubstr("Report file:")));
        EXPECT_TRUE(ReportFiles().empty()) << c.message;
    }
}

TEST(ComplianceProgram, ReportIsNamedAfterTheSafeSubjectAndUtcTime) {
    sturmetest::TestDirectory directory;
    ASSERT_FALSE(directory.Path().empty());
    brendiqtest::FakeDevice device(brendiqtest::WellBehavedScript());
    ASSERT_NE(device.Port(), 0);
    // The clock is read on both sides of the run, because the program picks its stamp somewhere in
    // between.
    const std::time_t before = std::time(nullptr);
    const zqtest::ProgramResult run =
        Compliance("lab bench/unit #1", "127.0.0.1", std::to_string(device.Port()));
    const std::time_t after = std::time(nullptr);
    EXPECT_EQ(run.status, 0) << run.errors;

    const std::vector<std::string> reports = ReportFiles();
    ASSERT_EQ(reports.size(), 1u);
    const std::string& name = reports[0];
    // The space, the slash and the number sign of the subject each become a hyphen, so " #" turns
    // into two: "lab bench/unit #1" is written "lab-bench-unit--1".
    const std::string prefix = "TarvinoxComplianceReport-lab-bench-unit--1-";
    // 15 characters of stamp and 4 of ".txt". A wrong length stops the test before the substr
    // calls below cut the name at these positions.
    ASSERT_EQ(name.size(), prefix.size() + 15 + 4) << name;
    EXPECT_EQ(name.substr(0, prefix.size()), prefix);
    EXPECT_EQ(name.substr(name.size() - 4), ".txt");
    const std::string stamp = name.substr(prefix.size(), 15);
    bool inRun = false;
    // Tries every second of the run: with `before` at 100 and `after` at 102, the stamps of 100,
    // 101 and 102 are accepted.
    for (std::time_t second = before; second <= after; ++second) {
        inRun = inRun || stamp == UtcStamp(second);
    }
    EXPECT_TRUE(inRun) << stamp;
    EXPECT_THAT(run.output, HasSubstr("\nReport file: " + name + "\n\n"));

    const std::vector<std::string> lines = zqtest::readLines(name);
    // Guards lines[4] and back() below.
    ASSERT_GE(lines.size(), 8u);
    EXPECT_EQ(lines[4], "Device:       lab-bench-unit--1");
    EXPECT_THAT(lines, testing::Contains("Total tests passed:  18"));
    EXPECT_EQ(lines.back(), "End of Report");
}

// The report exists although no test could run: exactly the eight header lines, the last one
// blank, with neither results nor totals after them.
TEST(ComplianceProgram, RefusedConnectionLeavesTheHeaderOnly) {
    sturmetest::TestDirectory directory;
    ASSERT_FALSE(directory.Path().empty());
    // A port without a listener makes the connection fail at once instead of waiting for a device.
    const uint16_t port = ClosedPort();
    ASSERT_NE(port, 0);
    const zqtest::ProgramResult run = Compliance("closed", "127.0.0.1", std::to_string(port));
    EXPECT_EQ(run.status, 0) << run.errors;
    EXPECT_THAT(run.output, HasSubstr("End of Tarvinox Compliance tests"));
    const std::vector<std::string> reports = ReportFiles();
    ASSERT_EQ(reports.size(), 1u);
    const std::vector<std::string> lines = zqtest::readLines(reports[0]);
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_EQ(lines[4], "Device:       closed");
    EXPECT_EQ(lines[5], "IPv4 Address: 127.0.0.1");
    EXPECT_EQ(lines[6], "TCP Port:     " + std::to_string(port));
    EXPECT_EQ(lines[7], "");
}

}  // namespace
