#include <gtest/gtest.h>

#include <csignal>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "CommandRunner.h"
#include "GlobalUtility.h"
#include "LogCapture.h"
#include "TempDir.h"
#include "TestFiles.h"

namespace {

using zqtest::exists;
using zqtest::LogCapture;
using zqtest::TempDir;

class Runner : public ::testing::Test {
protected:
    LogCapture log{"GlobalUtility"};

    TempDir dir;
};

TEST_F(Runner, ArgumentsAreNeverReadByAShell) {
    const std::string marker = dir / "injected";
    const std::vector<std::string> values = {
        "x; touch " + marker,
        "$(touch " + marker + ")",
        "`touch " + marker + "`",
        "x | touch " + marker,
        "x && touch " + marker,
        "x > " + marker,
        "'\"\\ *?[a] ~ #\n$HOME",
    };
    for (const std::string& value : values) {
        SCOPED_TRACE(value);
        std::string output;
        EXPECT_EQ(CommandRunner::run({"/bin/echo", value}, output), 0);
        EXPECT_EQ(output, value + "\n");
        EXPECT_EQ(GlobalUtility::readCommandOutput({"printf", "%s", value}), value);
        EXPECT_FALSE(exists(marker));
    }
}

TEST_F(Runner, ExitStatusAndEnd) {
    EXPECT_EQ(CommandRunner::run({"/bin/true"}), 0);
    EXPECT_EQ(CommandRunner::run({"/bin/sh", "-c", "exit 7"}), 7);
    EXPECT_EQ(CommandRunner::runFixed("exit 3"), 3);
    EXPECT_EQ(CommandRunner::runFixed("/bin/no-such-program"), 127) << "the shell's status";
    EXPECT_EQ(CommandRunner::run({"/bin/sh", "-c", "kill -TERM $$"}),
              CommandRunner::ABNORMAL_END);
}

TEST_F(Runner, ProgramsThatCannotStart) {
    std::string output = "kept";
    EXPECT_EQ(CommandRunner::run({dir / "no-such-program"}, output), CommandRunner::NOT_STARTED);
    EXPECT_EQ(output, "kept");
    EXPECT_EQ(CommandRunner::run({"no-such-program-in-path"}), CommandRunner::NOT_STARTED);
    EXPECT_EQ(CommandRunner::run({}), CommandRunner::NOT_STARTED);
    EXPECT_EQ(CommandRunner::run({""}), CommandRunner::NOT_STARTED);
    EXPECT_FALSE(LogCapture::lines().empty());
}

TEST_F(Runner, FixedCommandsRunThroughTheShell) {
    const std::string file = dir / "made";
    EXPECT_EQ(CommandRunner::runFixed("/bin/echo one > " + file + " && /bin/echo two >> " + file),
              0);
    std::string output;
    EXPECT_EQ(CommandRunner::runFixed("/bin/cat " + file + " | /usr/bin/tr -d '\\n'", output), 0);
    EXPECT_EQ(output, "onetwo");
}

TEST_F(Runner, ReadCommandOutputReturnsEverythingUnchanged) {
    const std::string line(300, 'z');
    EXPECT_EQ(GlobalUtility::readCommandOutput(("/usr/bin/printf '" + line + "\\n'").c_str()),
              line + "\n");
    EXPECT_EQ(GlobalUtility::readCommandOutput("/bin/true"), "");
    EXPECT_EQ(GlobalUtility::readCommandOutput("printf 'a\\n\\nb\\n\\n'; exit 1"), "a\n\nb\n\n")
        << "the exit status is not examined";
    const std::string big = GlobalUtility::readCommandOutput("/usr/bin/head -c 1000000 /dev/zero");
    EXPECT_EQ(big, std::string(1000000, '\0'));
}

TEST_F(Runner, ReadCommandOutputThrowsWhenTheCommandCannotStart) {
    const auto expectThrow = [](const std::function<void()>& call) {
        try {
            call();
            ADD_FAILURE() << "no exception";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "GlobalUtility::readCommandOutput popen() failed!");
        }
    };
    expectThrow([] { GlobalUtility::readCommandOutput(nullptr); });
    expectThrow([this] { GlobalUtility::readCommandOutput({dir / "no-such-program"}); });
    expectThrow([] { GlobalUtility::readCommandOutput(std::vector<std::string>{}); });
}

TEST_F(Runner, ChildStartsWithSignalsUnblockedWhateverTheCaller) {
    sigset_t blocked, previous;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &blocked, &previous);
    EXPECT_EQ(CommandRunner::run({"/bin/sh", "-c", "kill -TERM $$; exit 0"}),
              CommandRunner::ABNORMAL_END);
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

}  // namespace
