#include "CommandRunner.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>

#include "ConfigConstants.h"
#include "ZqLogger.h"

extern char** environ;

namespace {

CZqLogger logger("GlobalUtility");

const char* const kShell = "/bin/sh";

// Spawn settings of every program: no signal blocked, SIGPIPE back to its default, whatever
// the calling thread had.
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
        posix_spawnattr_setflags(&_attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    }
    ~SpawnAttributes() { posix_spawnattr_destroy(&_attributes); }
    SpawnAttributes(const SpawnAttributes&) = delete;
    SpawnAttributes& operator=(const SpawnAttributes&) = delete;
    const posix_spawnattr_t* get() const { return &_attributes; }

private:
    posix_spawnattr_t _attributes;
};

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
    /// Reads until every writer has closed its end.
    void readAll(std::string& output) {
        char piece[128];
        for (;;) {
            const ssize_t n = read(_fds[0], piece, sizeof piece - 1);
            if (n > 0) {
                output.append(piece, static_cast<size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                return;
            }
        }
    }

private:
    int _fds[2];
};

int waitFor(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return CommandRunner::ABNORMAL_END;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : CommandRunner::ABNORMAL_END;
}

int spawn(const std::vector<std::string>& argv, std::string* output) {
    if (argv.empty() || argv[0].empty()) {
        logger.zqError("GlobalUtility could not start an empty command");
        return CommandRunner::NOT_STARTED;
    }
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);

    std::optional<OutputPipe> pipe;
    if (output && !pipe.emplace().isOpen()) {
        logger.zqError("GlobalUtility could not start %s: %s", args[0], strerror(errno));
        return CommandRunner::NOT_STARTED;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (pipe) posix_spawn_file_actions_adddup2(&actions, pipe->writeEnd(), STDOUT_FILENO);
    const SpawnAttributes attributes;
    pid_t pid = 0;
    const int error = posix_spawnp(&pid, args[0], &actions, attributes.get(), args.data(),
                                   environ);
    posix_spawn_file_actions_destroy(&actions);
    if (pipe) pipe->closeWriteEnd();
    if (error != 0) {
        logger.zqError("GlobalUtility could not start %s: %s", args[0], strerror(error));
        return CommandRunner::NOT_STARTED;
    }
    if (pipe) {
        std::string received;
        pipe->readAll(received);
        *output = std::move(received);
    }
    return waitFor(pid);
}

std::vector<std::string> shellLine(const std::string& command) {
    return {kShell, "-c", command};
}

}  // namespace

int CommandRunner::run(const std::vector<std::string>& argv) {
    return spawn(argv, nullptr);
}

int CommandRunner::run(const std::vector<std::string>& argv, std::string& output) {
    return spawn(argv, &output);
}

int CommandRunner::runFixed(const std::string& command) {
    logger.zqDebug("GlobalUtility running %s", command.c_str());
    return spawn(shellLine(command), nullptr);
}

int CommandRunner::runFixed(const std::string& command, std::string& output) {
    logger.zqDebug("GlobalUtility running %s", command.c_str());
    return spawn(shellLine(command), &output);
}
