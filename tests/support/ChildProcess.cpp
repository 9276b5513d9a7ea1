#include "ChildProcess.h"

#include <cerrno>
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

ChildProcess::ChildProcess(std::vector<std::string> argv, bool withInput)
    : _argv(std::move(argv)), _withInput(withInput) {}

ChildProcess::~ChildProcess() {
    stop();
    closeInput();
}

void ChildProcess::launch() {
    std::vector<char*> args;
    for (std::string& arg : _argv) args.push_back(arg.data());
    args.push_back(nullptr);
    const std::string out = _files / "stdout";
    const std::string err = _files / "stderr";
    _status = -1;
    closeInput();
    int pipeEnds[2] = {-1, -1};
    if (_withInput && pipe2(pipeEnds, O_CLOEXEC) != 0) return;
    _pid = fork();
    if (_pid == 0) {
        const int input = _withInput ? pipeEnds[0] : open("/dev/null", O_RDONLY);
        const int output = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int errors = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (input < 0 || output < 0 || errors < 0) _exit(127);
        dup2(input, 0);
        dup2(output, 1);
        dup2(errors, 2);
        // The program gets its three standard streams and nothing else of the test's.
        close_range(3, ~0U, 0);
        execv(args[0], args.data());
        _exit(127);
    }
    if (!_withInput) return;
    close(pipeEnds[0]);
    _input = pipeEnds[1];
}

bool ChildProcess::writeInput(const std::string& text) {
    if (_input < 0) return false;
    // A program that has gone must fail the write, not end the test.
    signal(SIGPIPE, SIG_IGN);
    size_t written = 0;
    while (written < text.size()) {
        const ssize_t n = write(_input, text.data() + written, text.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        written += static_cast<size_t>(n);
    }
    return true;
}

void ChildProcess::closeInput() {
    if (_input < 0) return;
    close(_input);
    _input = -1;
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

bool ChildProcess::console(const std::string& line, const std::string& done, int timeoutMs) {
    const size_t before = occurrences(output(), done);
    return writeInput(line + "\n") && waitForOutput(done, before + 1, timeoutMs);
}

}  // namespace zqtest
