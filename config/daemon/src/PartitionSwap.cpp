// The root-partition swap of "fw_upgrade": the boot script of the partition the device did
// not boot from is written to the start of the boot-script partition, so that the next boot
// uses the other root partition.

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <unistd.h>

#include "DaemonStatus.h"
#include "ExecHandler.h"
#include "FileReader.h"
#include "ZqLogger.h"

namespace {

CZqLogger logger("ExecHandler");

const std::string kCmdlinePath = "/proc/cmdline";
const std::string kBootScriptDevice = "/dev/mmcblk1p3";

struct RootPartition {
    const char* bootedFrom;  ///< found in the kernel command line
    const char* script;      ///< boot script of the other partition
    const char* logText;
    int result;
};

// Searched in this order.
const RootPartition kPartitions[] = {
    {"root=/dev/mmcblk1p12", "/etc/applinux2.scr", "Switching to Root Partition B", 2},
    {"root=/dev/mmcblk1p13", "/etc/applinux1.scr", "Switching to Root Partition A", 1},
};

bool writeAll(int fd, const std::string& content) {
    size_t done = 0;
    while (done < content.size()) {
        const ssize_t n = write(fd, content.data() + done, content.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

int ExecHandler::swapFirmware() {
    logger.zqDebug("ExecHandler::swapFirmware");
    std::ifstream cmdline(kCmdlinePath);
    if (!cmdline) {
        logger.zqError("Unable to open cmdline file: %s", kCmdlinePath.c_str());
        return ExecStatus::Failed;
    }
    std::string line;
    std::getline(cmdline, line);
    const RootPartition* chosen = nullptr;
    for (const RootPartition& partition : kPartitions) {
        if (line.find(partition.bootedFrom) != std::string::npos) {
            chosen = &partition;
            break;
        }
    }
    if (!chosen) {
        logger.zqError("Unable to find Rootfs Partition in cmdLine file :%s", line.c_str());
        return ExecStatus::Failed;
    }
    logger.zqInfo("%s", chosen->logText);

    // The device node is written in place: never created, never truncated, and never
    // through a link in its place.
    std::string script;
    const int fd = open(kBootScriptDevice.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW);
    if (!FileReader::read(chosen->script, script) || fd < 0) {
        logger.zqError("Unable to open %s or %s", chosen->script, kBootScriptDevice.c_str());
        if (fd >= 0) close(fd);
        return ExecStatus::Failed;
    }
    const bool written = writeAll(fd, script) && fsync(fd) == 0;
    const int error = errno;
    if (close(fd) != 0 || !written) {
        logger.zqError("Unable to write %s to %s: %s", chosen->script, kBootScriptDevice.c_str(),
                       strerror(written ? errno : error));
        return ExecStatus::Failed;
    }
    return chosen->result;
}
