#include "ChildProcess.h"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "Program.h"
#include "TestFiles.h"

namespace zqtest {

namespace {

using Clock = std::chrono::steady_clock;

}  // namespace

size_t occurrences(const std::string& haystack, const std::string& text) {
    if (text.empty()) return 0;
    size_t count = 0;
    for (size_t at = haystack.find(text); at != std::string::npos;
         at = haystack.find(text, at + text.size()))
        ++count;
    return count;
}

ChildProcess::ChildProcess(std::vector<std::string> argv) : _argv(std::move(argv)) {}

ChildProcess::~ChildProcess() {
    stop();
}

void ChildProcess::launch() {
    std::vector<char*> args;
    for (std::string& arg : _argv) args.push_back(arg.data());
    args.push_back(nullptr);
    const std::string out = _files / "stdout";
    const std::string err = _files / "stderr";
    _status = -1;
    _pid = fork();
    if (_pid == 0) {
        const int input = open("/dev/null", O_RDONLY);
        const int output = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int errors = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (input < 0 || output < 0 || errors < 0) _exit(127);
        dup2(input, 0);
        dup2(output, 1);
        dup2(errors, 2);
        execv(args[0], args.data());
        _exit(127);
    }
}

int ChildProcess::wait(int timeoutMs) {
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (running()) {
        if (Clock::now() >= deadline) return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return _status;
}

bool ChildProcess::running() {
    if (_pid <= 0) return false;
    int status = 0;
    const pid_t done = waitpid(_pid, &status, WNOHANG);
    if (done == 0) return true;
    if (done == _pid) _status = exitStatusOf(status);
    _pid = -1;
    return false;
}

bool ChildProcess::stop() {
    if (!running()) return false;
    kill(_pid, SIGTERM);
    if (wait(10000) == -1) {
        kill(_pid, SIGKILL);
        wait(10000);
    }
    return true;
}

std::string ChildProcess::output() const {
    return readFile(_files / "stdout");
}

std::string ChildProcess::errors() const {
    return readFile(_files / "stderr");
}

bool ChildProcess::waitForOutput(const std::string& text, size_t count, int timeoutMs) {
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        if (occurrences(output(), text) >= count) return true;
        if (!running() || Clock::now() >= deadline) return occurrences(output(), text) >= count;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

}  // namespace zqtest
