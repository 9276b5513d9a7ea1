// The installed quibbet against the installed daemon on the sandbox's system bus.

#include <gtest/gtest.h>

#include <string>

#include "ChildProcess.h"
#include "ConfigConstants.h"
#include "DaemonBus.h"
#include "DaemonProcess.h"
#include "Program.h"
#include "ReferenceCrc32.h"
#include "TestFiles.h"

namespace {

using zqtest::ChildProcess;
using zqtest::DaemonProcess;
using zqtest::ProgramResult;
using zqtest::readFile;
using zqtest::referenceCrc32;

const char* const kQuibbet = "/usr/bin/quibbet";
const std::string kAttempt = "Attempt 0\n";
// Has no newline of its own: the client prints the checksum on the same line, or just ends the
// line when the call fails.
const std::string kChecksumLine = "Proof of concept CHECKSUM call from QBT to VNE. Checksum: ";
// Later in the name order than the daemon's own policy, so its rule wins.
const std::string kDenyChecksum = "/etc/dbus-1/system.d/zz-quibbet-test-deny-checksum.conf";

// Makes the bus read its policy files again. The ASSERT leaves this helper only, so a test calling
// it carries on after a failed reload.
void reloadBusPolicy() {
    const ProgramResult reload =
        zqtest::runProgram({"busctl", "--system", "call", "org.freedesktop.DBus",
                            "/org/freedesktop/DBus", "org.freedesktop.DBus", "ReloadConfig"});
    ASSERT_EQ(reload.status, 0) << reload.errors;
}

// Puts a small, known document in the place of the configuration and restores the old content
// afterwards, also when a test stops at a failed ASSERT.
class Quibbet : public testing::Test {
protected:
    void SetUp() override {
        saved = readFile(CURRENT_CONFIG_PATH);
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before a test starts the daemon.
        std::ofstream(CURRENT_CONFIG_PATH, std::ios::trunc)
            << R"({"version": "1.0", "configManager": {"sinks": {}}})" << "\n";
    }
    void TearDown() override { std::ofstream(CURRENT_CONFIG_PATH, std::ios::trunc) << saved; }

    std::string expectedOutput() const {
        // The file is read when this is called and not in SetUp(), so call it after the client has
        // run: the sum then covers the document as the daemon left it.
        return kAttempt + kChecksumLine +
               std::to_string(referenceCrc32(readFile(CURRENT_CONFIG_PATH))) + "\n";
    }

    std::string saved;
};

TEST_F(Quibbet, PrintsTheChecksumOfTheStoredDocument) {
    DaemonProcess daemon;
    ASSERT_TRUE(daemon.start()) << daemon.log();
    const ProgramResult result = zqtest::runProgram({kQuibbet}, 60000);
    EXPECT_EQ(result.status, 0) << result.errors;
    EXPECT_EQ(result.output, expectedOutput());
}

TEST_F(Quibbet, WaitsForTheDaemonOneAttemptASecond) {
    ChildProcess client({kQuibbet});
    client.launch();
    // Two attempt lines with no daemon running prove that the client tries again after a failed
    // call.
    ASSERT_TRUE(client.waitForOutput(kAttempt, 2, 30000)) << client.output() << client.errors();
    EXPECT_TRUE(client.running());
    EXPECT_EQ(client.output().find(kChecksumLine), std::string::npos);

    DaemonProcess daemon;
    ASSERT_TRUE(daemon.start()) << daemon.log();
    EXPECT_EQ(client.wait(60000), 0) << client.errors();
    // The same attempt line once a second until the daemon answered, then the checksum.
    const std::string output = client.output();
    const size_t attempts = zqtest::occurrences(output, kAttempt);
    // Two lines were seen before the daemon was started, and the attempt that succeeds prints its
    // own line before calling, which makes three the least.
    EXPECT_GE(attempts, 3u);
    std::string expected;
    // Starts at 1 because expectedOutput() brings the last attempt line itself: with 3 attempts
    // the loop adds 2.
    for (size_t i = 1; i < attempts; ++i) expected += kAttempt;
    EXPECT_EQ(output, expected + expectedOutput());
}

TEST_F(Quibbet, AFailingChecksumCallIsReportedWithAFailureStatus) {
    DaemonProcess daemon;
    ASSERT_TRUE(daemon.start()) << daemon.log();
    // Denies root the checksum method alone. getVersion still gets through, so the client leaves
    // its waiting loop and fails at the call under test.
    std::ofstream(kDenyChecksum, std::ios::trunc)
        << "<busconfig><policy user=\"root\"><deny send_destination=\"" << DBUS_SERVICE_NAME
        << "\" send_interface=\"" << DBUS_SERVICE_NAME
        << "\" send_member=\"checksum\"/></policy></busconfig>\n";
    reloadBusPolicy();
    const ProgramResult result = zqtest::runProgram({kQuibbet}, 60000);
    // The rule is removed and the policy reloaded before the expectations, so later tests find the
    // bus as it was. Keep fatal assertions out of the lines between writing and removing the file,
    // as they would leave it behind.
    std::remove(kDenyChecksum.c_str());
    reloadBusPolicy();

    EXPECT_NE(result.status, 0);
    EXPECT_EQ(result.output, kAttempt + kChecksumLine + "\n");
    EXPECT_NE(result.errors.find("quibbet: the checksum call failed: "), std::string::npos)
        << result.errors;
    EXPECT_TRUE(daemon.running());
}

// An access refusal ends the client at its first attempt, where other errors make it sleep and try
// again; the output is therefore exactly one attempt line.
TEST_F(Quibbet, AnotherUserIsRefusedAtOnceWithAOneLineReason) {
    DaemonProcess daemon;
    ASSERT_TRUE(daemon.start()) << daemon.log();
    const ProgramResult result = zqtest::runProgram(
        {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--", kQuibbet}, 60000);
    EXPECT_NE(result.status, 0);
    EXPECT_EQ(result.output, kAttempt);
    const std::string reason = "quibbet: the configuration daemon refused access (run as root): ";
    // rfind with position 0 can match only at the start, so the reason must open the error output;
    // text before it gives npos.
    EXPECT_EQ(result.errors.rfind(reason, 0), 0u) << result.errors;
    EXPECT_EQ(zqtest::occurrences(result.errors, "\n"), 1u) << result.errors;
    EXPECT_TRUE(daemon.running());
}

}  // namespace
