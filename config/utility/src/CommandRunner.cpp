#include "CommandRunner.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>

#include "CommandGroups.h"
#include "ConfigConstants.h"
#include "GlobalUtility.h"
#include "ZqLogger.h"

extern char** environ;

namespace {

CZqLogger logger("GlobalUtility");

const char* const kShell = "/bin/sh";

// Spawn settings of every program: no signal blocked, SIGPIPE back to its default, whatever
// the calling thread had; the leader of a process group of its own.
class SpawnAttributes {
public:
    SpawnAttributes() {
        posix_spawnattr_init(&_attributes);
        sigset_t none;
        sigemptyset(&none);
        posix_spawnattr_setsigmask(&_attributes, &none);
        sigset_t defaults;
        sigemptyset(&defaults);
        sigaddset(&defaults, SIGPIPE);
        posix_spawnattr_setsigdefault(&_attributes, &defaults);
        posix_spawnattr_setpgroup(&_attributes, 0);
        posix_spawnattr_setflags(&_attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF |
                                                   POSIX_SPAWN_SETPGROUP);
    }
    ~SpawnAttributes() { posix_spawnattr_destroy(&_attributes); }
    SpawnAttributes(const SpawnAttributes&) = delete;
    SpawnAttributes& operator=(const SpawnAttributes&) = delete;
    const posix_spawnattr_t* get() const { return &_attributes; }

private:
    posix_spawnattr_t _attributes;
};

using Clock = std::chrono::steady_clock;

// The longest a single wait for a child's end sleeps: how late an ended command is seen.
constexpr std::chrono::milliseconds kLongestPause{50};
// How long a group ended at its limit may take to be gone (a process in an uninterruptible
// wait ends only when that wait does).
constexpr std::chrono::seconds kReapLimit{5};

// Rounded up: a wait of that long never ends before `deadline`.
int millisecondsUntil(Clock::time_point deadline, std::chrono::milliseconds most) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    return static_cast<int>(std::max(std::chrono::milliseconds(0), std::min(left, most)).count());
}

// Standard output of the child into a pipe the parent reads.
class OutputPipe {
public:
    OutputPipe() {
        if (pipe2(_fds, O_CLOEXEC) != 0) _fds[0] = _fds[1] = -1;
    }
    ~OutputPipe() {
        closeWriteEnd();
        if (_fds[0] >= 0) close(_fds[0]);
    }
    OutputPipe(const OutputPipe&) = delete;
    OutputPipe& operator=(const OutputPipe&) = delete;

    bool isOpen() const { return _fds[0] >= 0; }
    int writeEnd() const { return _fds[1]; }
    void closeWriteEnd() {
        if (_fds[1] >= 0) close(_fds[1]);
        _fds[1] = -1;
    }
    /// How a read of the output ended.
    enum class Read { Complete, TimedOut, TooLarge };

    /// Reads until every writer has closed its end, `deadline` came or the output passed
    /// CommandRunner::MAX_OUTPUT_BYTES (what was read is kept, up to that size).
    Read readAll(std::string& output, Clock::time_point deadline) {
        char piece[128];
        for (;;) {
            struct pollfd ready = {_fds[0], POLLIN, 0};
            const int waited =
                poll(&ready, 1, millisecondsUntil(deadline, std::chrono::hours(1)));
            if (waited == 0) return Read::TimedOut;
            if (waited < 0) {
                if (errno == EINTR) continue;
                return Read::Complete;
            }
            const ssize_t n = read(_fds[0], piece, sizeof piece - 1);
            if (n > 0) {
                const size_t room = CommandRunner::MAX_OUTPUT_BYTES - output.size();
                output.append(piece, std::min(static_cast<size_t>(n), room));
                if (static_cast<size_t>(n) > room) return Read::TooLarge;
            } else if (n == 0 || errno != EINTR) {
                return Read::Complete;
            }
        }
    }

private:
    int _fds[2];
};

// Every signal of the calling thread blocked while it lives: no handler runs on this
// thread between the start of a command and the record of its group.
class SignalsBlocked {
public:
    SignalsBlocked() {
        sigset_t all;
        sigfillset(&all);
        pthread_sigmask(SIG_BLOCK, &all, &_previous);
    }
    ~SignalsBlocked() { pthread_sigmask(SIG_SETMASK, &_previous, nullptr); }
    SignalsBlocked(const SignalsBlocked&) = delete;
    SignalsBlocked& operator=(const SignalsBlocked&) = delete;

private:
    sigset_t _previous;
};

// Whether the child has ended by `deadline`; it is left unreaped, so that its id still
// names its group.
bool endedBy(pid_t pid, Clock::time_point deadline) {
    std::chrono::milliseconds pause{1};
    for (;;) {
        siginfo_t info{};
        if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0) {
            if (errno != EINTR) return true;  // lost: nothing left to wait for
        } else if (info.si_pid == pid) {
            return true;
        }
        if (Clock::now() >= deadline) return false;
        poll(nullptr, 0, millisecondsUntil(deadline, pause));
        pause = std::min(pause * 2, kLongestPause);
    }
}

// Reaps the ended child: its exit status, or ABNORMAL_END.
int reap(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return CommandRunner::ABNORMAL_END;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : CommandRunner::ABNORMAL_END;
}

// Ends the group of a command that went past one of its bounds and reaps its leader;
// returns `result`.
int endGroup(const char* command, pid_t pid, CommandGroups::Entry& group, int result) {
    kill(-pid, SIGKILL);
    const bool ended = endedBy(pid, Clock::now() + kReapLimit);
    group.release();
    if (ended)
        reap(pid);
    else
        logger.zqError("GlobalUtility: %s (process %d) is still there after it was killed",
                       command, static_cast<int>(pid));
    return result;
}

// Ends the group of a command past its limit.
int endAtLimit(const char* command, pid_t pid, CommandGroups::Entry& group,
               std::chrono::seconds limit) {
    logger.zqError("GlobalUtility: %s did not end within %lld s; ending its process group",
                   command, static_cast<long long>(limit.count()));
    return endGroup(command, pid, group, CommandRunner::TIMED_OUT);
}

// Runs `argv` (named `command` in the log) and waits for it, at most its time limit.
int spawn(const std::vector<std::string>& argv, std::string* output, const char* command,
          std::chrono::seconds limit) {
    if (argv.empty() || argv[0].empty()) {
        logger.zqError("GlobalUtility could not start an empty command");
        return CommandRunner::NOT_STARTED;
    }
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);

    CommandGroups::Entry group;
    if (!group.taken()) {
        logger.zqError("GlobalUtility could not start %s: %d commands run already", args[0],
                       CommandGroups::CAPACITY);
        return CommandRunner::NOT_STARTED;
    }
    std::optional<OutputPipe> pipe;
    if (output && !pipe.emplace().isOpen()) {
        logger.zqError("GlobalUtility could not start %s: %s", args[0], strerror(errno));
        return CommandRunner::NOT_STARTED;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (pipe) posix_spawn_file_actions_adddup2(&actions, pipe->writeEnd(), STDOUT_FILENO);
    const SpawnAttributes attributes;
    const Clock::time_point deadline = Clock::now() + limit;
    pid_t pid = 0;
    int error = 0;
    {
        const SignalsBlocked blocked;
        error = posix_spawnp(&pid, args[0], &actions, attributes.get(), args.data(), environ);
        if (error == 0) group.record(pid);
    }
    posix_spawn_file_actions_destroy(&actions);
    if (pipe) pipe->closeWriteEnd();
    if (error != 0) {
        logger.zqError("GlobalUtility could not start %s: %s", args[0], strerror(error));
        return CommandRunner::NOT_STARTED;
    }
    if (pipe) {
        std::string received;
        const OutputPipe::Read read = pipe->readAll(received, deadline);
        *output = std::move(received);
        if (read == OutputPipe::Read::TimedOut) return endAtLimit(command, pid, group, limit);
        if (read == OutputPipe::Read::TooLarge) {
            logger.zqError("GlobalUtility: %s printed more than %zu bytes; ending its process "
                           "group",
                           command, CommandRunner::MAX_OUTPUT_BYTES);
            return endGroup(command, pid, group, CommandRunner::OUTPUT_TOO_LARGE);
        }
    }
    if (!endedBy(pid, deadline)) return endAtLimit(command, pid, group, limit);
    group.release();
    return reap(pid);
}

std::vector<std::string> shellLine(const std::string& command) {
    return {kShell, "-c", command};
}

}  // namespace

int CommandRunner::run(const std::vector<std::string>& argv) {
    return spawn(argv, nullptr, argv.empty() ? "" : argv[0].c_str(), timeLimit());
}

int CommandRunner::run(const std::vector<std::string>& argv, std::string& output) {
    return spawn(argv, &output, argv.empty() ? "" : argv[0].c_str(), timeLimit());
}

int CommandRunner::runFixed(const std::string& command) {
    logger.zqDebug("GlobalUtility running %s", command.c_str());
    return spawn(shellLine(command), nullptr, command.c_str(), timeLimit());
}

int CommandRunner::runFixed(const std::string& command, std::string& output) {
    return runFixed(command, output, timeLimit());
}

int CommandRunner::runFixed(const std::string& command, std::string& output,
                            std::chrono::seconds limit) {
    logger.zqDebug("GlobalUtility running %s", command.c_str());
    return spawn(shellLine(command), &output, command.c_str(), limit);
}

std::chrono::seconds CommandRunner::timeLimit() {
    const char* text = std::getenv(LIMIT_VARIABLE);
    if (!text || !GlobalUtility::isDecimalInRange(text, 1, MAX_LIMIT.count()))
        return DEFAULT_LIMIT;
    return std::chrono::seconds(std::strtol(text, nullptr, 10));
}

std::chrono::seconds CommandRunner::queryLimit() {
    return std::min(QUERY_LIMIT, timeLimit());
}

void CommandRunner::endAll() {
    CommandGroups::endAll();
}
