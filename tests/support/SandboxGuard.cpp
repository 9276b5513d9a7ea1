/*
 * Decides whether the process runs in the test sandbox, and ends the program if not. inSandbox()
 * checks the environment variable, then the marker file, then the mount namespace, and stops at
 * the first that fails with its reason. requireSandbox() prints that reason and exits with 2.
 */
#include "SandboxGuard.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <unistd.h>

namespace zqtest {

namespace {

std::string readLink(const char* path) {
    char buf[PATH_MAX];
    // readlink() adds no terminating zero, so the string is built from the returned length.
    ssize_t n = readlink(path, buf, sizeof buf - 1);
    return n < 0 ? std::string() : std::string(buf, static_cast<size_t>(n));
}

}  // namespace

bool inSandbox(std::string* why) {
    auto refuse = [why](const char* reason) {
        if (why) *why = reason;
        return false;
    };
    const char* flag = std::getenv("ZQ_SANDBOX");
    if (!flag || std::string(flag) != "1") return refuse("ZQ_SANDBOX is not set");
    std::ifstream marker("/run/zq-sandbox");
    std::string hostNamespace;
    if (!marker || !std::getline(marker, hostNamespace) || hostNamespace.empty())
        return refuse("/run/zq-sandbox is missing");
    // The link reads like "mnt:[4026531840]"; the same text as in the marker's first line means
    // the same namespace, and an unreadable link is refused too.
    std::string own = readLink("/proc/self/ns/mnt");
    if (own.empty() || own == hostNamespace)
        return refuse("this process shares the host's mount namespace");
    return true;
}

void requireSandbox(const char* program) {
    std::string why;
    if (inSandbox(&why)) return;
    std::fprintf(stderr,
                 "%s: refusing to run outside the test sandbox (%s).\n"
                 "It touches system paths, the bus or the network; run it as\n"
                 "  tests/system/sandbox --build <build dir> -- %s\n",
                 program, why.c_str(), program);
    std::exit(2);
}

}  // namespace zqtest
