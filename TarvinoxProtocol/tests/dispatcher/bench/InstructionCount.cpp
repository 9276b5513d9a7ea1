/*
 * Counts user-space instructions in two independent ways. The counter class opens a perf event for
 * the calling thread, tries it once, and then resets, enables, disables and reads it around the
 * measured code. The callgrind function needs no counter: it forks valgrind on a program, waits
 * for it, and takes the total from a temporary output file that it deletes on success and failure
 * alike.
 */
#include "InstructionCount.h"

#include <fcntl.h>
#include <linux/perf_event.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace linecost {

HardwareCounter::HardwareCounter() {
    perf_event_attr attributes{};
    attributes.type = PERF_TYPE_HARDWARE;
    attributes.size = sizeof attributes;
    attributes.config = PERF_COUNT_HW_INSTRUCTIONS;
    attributes.disabled = 1;
    // Leaving out the kernel keeps system call work out of the figure, and stricter kernel
    // settings let an ordinary process count only its own user-space code.
    attributes.exclude_kernel = 1;
    attributes.exclude_hv = 1;
    // The C library has no wrapper for this call. Pid 0 with cpu -1 follows the calling thread on
    // whichever processor it runs.
    _fd = static_cast<int>(syscall(SYS_perf_event_open, &attributes, 0, -1, -1, 0));
    if (_fd < 0) return;
    // A counter that opens may still count nothing (a hypervisor that hides it).
    Start();
    const uint64_t probe = Stop();
    if (probe == 0) {
        close(_fd);
        // Resetting to -1 makes Available() false and keeps the destructor from closing the
        // descriptor twice.
        _fd = -1;
    }
}

HardwareCounter::~HardwareCounter() {
    if (_fd >= 0) close(_fd);
}

void HardwareCounter::Start() {
    ioctl(_fd, PERF_EVENT_IOC_RESET, 0);
    ioctl(_fd, PERF_EVENT_IOC_ENABLE, 0);
}

uint64_t HardwareCounter::Stop() {
    ioctl(_fd, PERF_EVENT_IOC_DISABLE, 0);
    uint64_t count = 0;
    if (read(_fd, &count, sizeof count) != static_cast<ssize_t>(sizeof count)) return 0;
    return count;
}

std::optional<uint64_t> CallgrindCount(const std::string& program, const std::vector<std::string>& arguments,
                                       const std::string& function) {
    char outFile[] = "/tmp/line-cost-callgrind-XXXXXX";
    // mkstemp creates the file to reserve a unique name; the descriptor is closed because
    // callgrind opens the file by that name.
    const int fd = mkstemp(outFile);
    if (fd < 0) return std::nullopt;
    close(fd);
    std::vector<std::string> argv = {"valgrind", "--tool=callgrind", "--collect-atstart=no",
                                     "--toggle-collect=" + function + "*", std::string("--callgrind-out-file=") + outFile,
                                     program};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::vector<char*> pointers;
    // These pointers reach into the strings of argv, so argv must not change before execvp.
    for (std::string& argument : argv) pointers.push_back(argument.data());
    pointers.push_back(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
        execvp("valgrind", pointers.data());
        // Reached only when exec fails. _exit skips the exit handlers and buffered output copied
        // from the parent, and 127 makes the parent return nothing.
        _exit(127);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        unlink(outFile);
        return std::nullopt;
    }
    // The file's "totals:" (or older "summary:") line holds the collected count.
    std::ifstream in(outFile);
    std::optional<uint64_t> count;
    for (std::string line; std::getline(in, line);) {
        for (const char* key : {"totals: ", "summary: "}) {
            // For "totals: 12345" the 8 characters of the key are skipped, giving 12345. A later
            // matching line overrides an earlier one, and with no match the count stays empty.
            if (line.rfind(key, 0) == 0) count = std::strtoull(line.c_str() + std::string(key).size(), nullptr, 10);
        }
    }
    unlink(outFile);
    return count;
}

}  // namespace linecost
