/*
 * Runs real programs and shell commands through CommandRunner and
 * GlobalUtility::readCommandOutput, and checks their status, output, time limit and output bound.
 * Commands that leave processes running write the ids to a file, which the tests poll to learn
 * whether those processes ended, or to end them themselves. The time limit comes from an
 * environment variable that LimitSetting sets for a scope. Because that variable belongs to the
 * whole process, tests that rely on the default need it unset.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "CommandRunner.h"
#include "FakeCommands.h"
#include "GlobalUtility.h"
#include "LogCapture.h"
#include "TempDir.h"
#include "TestFiles.h"

namespace {

using zqtest::exists;
using zqtest::LogCapture;
using zqtest::readLines;
using zqtest::TempDir;

using Clock = std::chrono::steady_clock;

// The processes whose ids a command wrote, one a line, into `file`, once it wrote `count`.
std::vector<std::string> pidsIn(const std::string& file, size_t count) {
    // Polls in steps of 10 ms for up to about ten seconds, because a background process may write
    // its id after the command has returned. When time runs out it returns whatever is there, so
    // callers that depend on the count check it.
    for (int waited = 0; waited < 10000 && readLines(file).size() < count; waited += 10)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return readLines(file);
}

// Whether some captured message holds `text`.
bool logged(const std::string& text) {
    for (const std::string& line : LogCapture::texts())
        if (line.find(text) != std::string::npos) return true;
    return false;
}

// Expects `call` to throw std::runtime_error with the text `text`.
void expectThrow(const std::function<void()>& call, const char* text) {
    try {
        call();
        // Reached only if the call returned normally. An exception of another type is not caught
        // here and fails the test through the framework.
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), text);
    }
}

// The time limit of the commands run while it lives.
class LimitSetting {
public:
    explicit LimitSetting(const char* value) {
        // The last argument makes the new value replace one that is already set.
        setenv(CommandRunner::LIMIT_VARIABLE, value, 1);
    }
    // The variable is removed, not set back to an earlier value, so two of these must not overlap.
    ~LimitSetting() { unsetenv(CommandRunner::LIMIT_VARIABLE); }
    LimitSetting(const LimitSetting&) = delete;
    LimitSetting& operator=(const LimitSetting&) = delete;
};

// Gives each test a log capture for the messages it looks up, and a folder for marker and id
// files.
class Runner : public ::testing::Test {
protected:
    LogCapture log{"GlobalUtility"};

    TempDir dir;
};

TEST_F(Runner, ArgumentsAreNeverReadByAShell) {
    const std::string marker = dir / "injected";
    // A shell that parsed any of the first six would create the marker file. The last mixes
    // quotes, a backslash, patterns, a variable and a newline, all of which must arrive unchanged.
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
        // The program has no path here, so it is looked up in PATH. The format "%s" prints the
        // value without reading it as a format.
        EXPECT_EQ(GlobalUtility::readCommandOutput({"printf", "%s", value}), value);
        EXPECT_FALSE(exists(marker));
    }
}

TEST_F(Runner, ExitStatusAndEnd) {
    EXPECT_EQ(CommandRunner::run({"/bin/true"}), 0);
    EXPECT_EQ(CommandRunner::run({"/bin/sh", "-c", "exit 7"}), 7);
    EXPECT_EQ(CommandRunner::runFixed("exit 3"), 3);
    // The shell itself starts, so the missing program shows as the shell's exit status and not as
    // NOT_STARTED.
    EXPECT_EQ(CommandRunner::runFixed("/bin/no-such-program"), 127) << "the shell's status";
    // The shell kills itself, so there is no exit status to return. An end by signal is reported
    // as ABNORMAL_END.
    EXPECT_EQ(CommandRunner::run({"/bin/sh", "-c", "kill -TERM $$"}),
              CommandRunner::ABNORMAL_END);
}

TEST_F(Runner, ProgramsThatCannotStart) {
    std::string output = "kept";
    EXPECT_EQ(CommandRunner::run({dir / "no-such-program"}, output), CommandRunner::NOT_STARTED);
    // No program ran, so the caller's text must be neither cleared nor changed.
    EXPECT_EQ(output, "kept");
    EXPECT_EQ(CommandRunner::run({"no-such-program-in-path"}), CommandRunner::NOT_STARTED);
    // A list without a program and an empty program name are reported like a program that is not
    // found.
    EXPECT_EQ(CommandRunner::run({}), CommandRunner::NOT_STARTED);
    EXPECT_EQ(CommandRunner::run({""}), CommandRunner::NOT_STARTED);
    EXPECT_FALSE(LogCapture::lines().empty());
}

TEST_F(Runner, FixedCommandsRunThroughTheShell) {
    const std::string file = dir / "made";
    EXPECT_EQ(CommandRunner::runFixed("/bin/echo one > " + file + " && /bin/echo two >> " + file),
              0);
    std::string output;
    // The file holds "one" and "two" on lines of their own. Removing the newlines gives "onetwo",
    // which shows that the pipe and the quoting reached a shell.
    EXPECT_EQ(CommandRunner::runFixed("/bin/cat " + file + " | /usr/bin/tr -d '\\n'", output), 0);
    EXPECT_EQ(output, "onetwo");
}

TEST_F(Runner, ReadCommandOutputReturnsEverythingUnchanged) {
    const std::string line(300, 'z');
    // A plain character pointer is run as a shell command, while a list of strings is run as a
    // program with its arguments.
    EXPECT_EQ(GlobalUtility::readCommandOutput(("/usr/bin/printf '" + line + "\\n'").c_str()),
              line + "\n");
    EXPECT_EQ(GlobalUtility::readCommandOutput("/bin/true"), "");
    EXPECT_EQ(GlobalUtility::readCommandOutput("printf 'a\\n\\nb\\n\\n'; exit 1"), "a\n\nb\n\n")
        << "the exit status is not examined";
    // A million bytes are more than a pipe usually holds, so the output must be read while the
    // command still runs. The zero bytes show that it is not treated as terminated text.
    const std::string big = GlobalUtility::readCommandOutput("/usr/bin/head -c 1000000 /dev/zero");
    EXPECT_EQ(big, std::string(1000000, '\0'));
}

TEST_F(Runner, ReadCommandOutputThrowsWhenTheCommandCannotStart) {
    const char* const failed = "GlobalUtility::readCommandOutput popen() failed!";
    expectThrow([] { GlobalUtility::readCommandOutput(nullptr); }, failed);
    // In the list form no shell stands between, so a missing program is a failed start and throws.
    // In the string form the shell would start and merely exit with 127.
    expectThrow([this] { GlobalUtility::readCommandOutput({dir / "no-such-program"}); }, failed);
    expectThrow([] { GlobalUtility::readCommandOutput(std::vector<std::string>{}); }, failed);
}

TEST_F(Runner, ChildStartsWithSignalsUnblockedWhateverTheCaller) {
    sigset_t blocked, previous;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGTERM);
    // A signal mask is inherited through fork and exec. Were it left as it is, the shell's SIGTERM
    // to itself would stay pending and the command would exit with 0.
    pthread_sigmask(SIG_BLOCK, &blocked, &previous);
    EXPECT_EQ(CommandRunner::run({"/bin/sh", "-c", "kill -TERM $$; exit 0"}),
              CommandRunner::ABNORMAL_END);
    // The mask is put back so that later tests in this thread do not run with SIGTERM blocked.
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

}  // namespace

namespace {

TEST_F(Runner, TheLimitComesFromTheEnvironmentWithinItsBounds) {
    // No LimitSetting lives here, so this is the default.
    EXPECT_EQ(CommandRunner::timeLimit(), std::chrono::seconds(90));
    EXPECT_LE(CommandRunner::DEFAULT_LIMIT, CommandRunner::MAX_LIMIT);
    EXPECT_EQ(CommandRunner::MAX_LIMIT, std::chrono::minutes(2));
    // Values from 1 to 120 count. Anything else gives the default and is not moved to the nearest
    // bound: 121 gives 90, not 120. A leading zero, sign, space or unit also makes a value
    // invalid.
    const struct {
        const char* value;
        long seconds;
    } cases[] = {{"1", 1}, {"7", 7}, {"120", 120}, {"121", 90}, {"0", 90},  {"07", 90},
                 {"", 90}, {"-5", 90}, {"3s", 90}, {" 3", 90}, {"99999999999999999999", 90}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        const LimitSetting limit(c.value);
        EXPECT_EQ(CommandRunner::timeLimit(), std::chrono::seconds(c.seconds));
    }
}

// Each command writes the ids of its shell and of what it leaves running into "pids".
TEST_F(Runner, AtTheLimitTheWholeProcessGroupEnds) {
    // The number of processes says how many ids to wait for. In the fourth case the shell exits
    // with 0 at once, yet the result is a timeout, since the sleeping process still holds the
    // output pipe open. In the second, SIGTERM is ignored by the shell and by the sleep it starts,
    // so a stronger signal is needed.
    const struct {
        const char* what;
        const char* command;
        bool withOutput;
        size_t processes;
    } cases[] = {
        {"sleeps past the limit", "echo $$ > pids; sleep 60", false, 1},
        {"ignores SIGTERM", "trap '' TERM; echo $$ > pids; sleep 60", false, 1},
        {"never returns, a grandchild holding the pipe",
         "sleep 60 & echo $$ $! | tr ' ' '\\n' > pids; sleep 60", true, 2},
        {"ends, a grandchild holding the pipe", "sleep 60 & echo $! > pids; exit 0", true, 1},
        {"ends, a grandchild holding the pipe without output asked",
         "sleep 60 & echo $$ $! | tr ' ' '\\n' > pids; sleep 60", false, 2},
    };
    const LimitSetting limit("1");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string pids = dir / "pids";
        // Ids from the case before would otherwise satisfy the wait at once, and the wrong
        // processes would be checked.
        zqtest::removeFile(pids);
        // The commands write to a relative "pids", so they must first change into the test's
        // folder.
        const std::string command = "cd " + dir.path() + "; " + c.command;
        const auto began = Clock::now();
        std::string output;
        const int result = c.withOutput ? CommandRunner::runFixed(command, output)
                                        : CommandRunner::runFixed(command);
        const auto took = Clock::now() - began;
        EXPECT_EQ(result, CommandRunner::TIMED_OUT);
        EXPECT_GE(took, std::chrono::seconds(1));
        // Far above the limit but far below the 60 seconds of the sleeps, so passing means the
        // command was ended and did not run out.
        EXPECT_LT(took, std::chrono::seconds(20));
        const std::vector<std::string> left = pidsIn(pids, c.processes);
        EXPECT_EQ(left.size(), c.processes);
        EXPECT_TRUE(zqtest::processesGone(left, 5000));
        EXPECT_TRUE(logged("did not end within 1 s; ending its process group"));
    }
}

TEST_F(Runner, OutputHeldByAProcessThatLeftTheGroupEndsTheReadAtTheLimit) {
    const LimitSetting limit("1");
    const std::string pids = dir / "pids";
    std::string output;
    const auto began = Clock::now();
    // setsid moves the inner shell to a new session and group, out of reach of a signal to the
    // command's group, while it still holds the output pipe. Its exec keeps the process id, so the
    // id written is that of the sleep.
    EXPECT_EQ(CommandRunner::runFixed("echo started; setsid sh -c 'echo $$ > " + pids +
                                          "; exec sleep 60' &",
                                      output),
              CommandRunner::TIMED_OUT);
    EXPECT_LT(Clock::now() - began, std::chrono::seconds(20));
    EXPECT_EQ(output, "started\n");
    // Nothing else ends this process, so the test does it to avoid leaving it for the rest of its
    // 60 seconds.
    for (const std::string& pid : pidsIn(pids, 1)) kill(std::stoi(pid), SIGKILL);
}

TEST_F(Runner, ReadCommandOutputThrowsAtTheLimit) {
    const LimitSetting limit("1");
    expectThrow([] { GlobalUtility::readCommandOutput("echo partial; sleep 60"); },
                "GlobalUtility::readCommandOutput the command did not end within its time limit");
}

// A command's output is read up to MAX_OUTPUT_BYTES: one that prints that much keeps it
// all; one that prints a byte more, or without end, is ended there with its whole group,
// its output cut at the bound.
TEST_F(Runner, OutputPastItsBoundEndsTheCommand) {
    const std::string bound = std::to_string(CommandRunner::MAX_OUTPUT_BYTES);
    const std::string pids = dir / "pids";
    // The first prints exactly the bound and passes. In the second, echo adds one newline, a byte
    // too many. In the third, the background process sends its output to /dev/null, so it can only
    // end because the whole group is ended.
    const struct {
        std::string command;
        int result;
    } cases[] = {
        {"head -c " + bound + " /dev/zero", 0},
        {"head -c " + bound + " /dev/zero; echo", CommandRunner::OUTPUT_TOO_LARGE},
        {"sleep 60 > /dev/null & echo $! > " + pids + "; exec yes",
         CommandRunner::OUTPUT_TOO_LARGE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        std::string output;
        EXPECT_EQ(CommandRunner::runFixed(c.command, output), c.result);
        // Holds for the failing cases too: what was read up to the bound is kept and the rest is
        // dropped.
        EXPECT_EQ(output.size(), CommandRunner::MAX_OUTPUT_BYTES);
    }
    EXPECT_TRUE(zqtest::processesGone(pidsIn(pids, 1), 5000));
    EXPECT_TRUE(logged("printed more than " + bound + " bytes; ending its process group"));
    expectThrow([] { GlobalUtility::readCommandOutput("exec yes"); },
                "GlobalUtility::readCommandOutput the command printed more than its output may "
                "hold");
}

TEST_F(Runner, CommandsWithinTheLimitKeepTheirResults) {
    const LimitSetting limit("2");
    std::string output;
    EXPECT_EQ(CommandRunner::runFixed("sleep 0.3; echo done; exit 4", output), 4);
    EXPECT_EQ(output, "done\n");
    // What a command leaves behind and which closed its output is its own affair.
    const std::string pids = dir / "pids";
    // The sleep of 5 seconds outlasts the limit of 2 but does not hold the pipe, so the command
    // counts as finished when its shell exits, and the sleep is left alone.
    EXPECT_EQ(CommandRunner::runFixed("sleep 5 > /dev/null & echo $! > " + pids, output), 0);
    const std::vector<std::string> left = pidsIn(pids, 1);
    // The test must stop here if no id was written, since the lines below use the first one.
    ASSERT_EQ(left.size(), 1u);
    EXPECT_TRUE(exists("/proc/" + left[0]));
    kill(std::stoi(left[0]), SIGKILL);
}

// endAll() marks the whole process as ending: the test runs in a child of its own.
TEST_F(Runner, EndAllEndsTheRunningCommandsAndAnyStartedAfter) {
    const std::string pids = dir / "pids";
    // The child waits for both ids, so the command is surely running when endAll() is called. It
    // then checks that this command and its processes ended, and that a sleep started afterwards
    // ends abnormally and quickly. The result is read only after the join. The checks reach the
    // parent as the exit status, and _exit() skips destructors and exit handlers in the child.
    EXPECT_EXIT(
        {
            int result = 0;
            std::thread running([&] {
                result = CommandRunner::runFixed("sleep 60 & echo $$ $! | tr ' ' '\\n' > " +
                                                 pids + "; sleep 60");
            });
            const std::vector<std::string> left = pidsIn(pids, 2);
            CommandRunner::endAll();
            running.join();
            const bool gone = left.size() == 2 && zqtest::processesGone(left, 5000);
            const auto began = Clock::now();
            const int later = CommandRunner::run({"sleep", "60"});
            const bool quick = Clock::now() - began < std::chrono::seconds(20);
            _exit(result == CommandRunner::ABNORMAL_END && gone &&
                          later == CommandRunner::ABNORMAL_END && quick
                      ? 0
                      : 1);
        },
        testing::ExitedWithCode(0), "");
}

}  // namespace
