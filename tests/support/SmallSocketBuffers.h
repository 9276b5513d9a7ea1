#pragma once

// The socket buffers of a small device, for the programs a sandbox test starts.
// Header only.

#include <string>

#include "TestFiles.h"

namespace zqtest {

/// The socket buffers of a small device (net.ipv4.tcp_wmem inside the sandbox's own network
/// namespace) while it lives, for the programs started after it; the old ones back after:
/// what a program sends a peer that does not read waits in the program, not in the system.
class SmallSocketBuffers {
public:
    SmallSocketBuffers() : _old(readFile(kPath)) { writeFile(kPath, "4096 16384 65536\n"); }
    ~SmallSocketBuffers() { writeFile(kPath, _old); }
    SmallSocketBuffers(const SmallSocketBuffers&) = delete;
    SmallSocketBuffers& operator=(const SmallSocketBuffers&) = delete;

private:
    static constexpr const char* kPath = "/proc/sys/net/ipv4/tcp_wmem";
    const std::string _old;
};

}  // namespace zqtest
