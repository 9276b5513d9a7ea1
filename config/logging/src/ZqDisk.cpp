/*
 * Reports the free and total bytes of file systems through one statvfs helper, bytesOf, and clears
 * the user folder and the program token. A path that cannot be queried counts as 0 bytes.
 */
#include "ZqDisk.h"

#include <cstdio>
#include <sys/statvfs.h>

#include "ZqDir.h"

namespace {

enum class Measure { Available, Total };

uint64_t bytesOf(const char* path, Measure measure) {
    struct statvfs fs;
    if (!path || statvfs(path, &fs) != 0) return 0;
    const uint64_t blocks = measure == Measure::Available ? fs.f_bavail : fs.f_blocks;
    // f_bavail and f_blocks both count units of f_frsize: 1000 blocks of 4096 bytes give 4096000.
    return blocks * static_cast<uint64_t>(fs.f_frsize);
}

}  // namespace

uint64_t zqDiskFree() {
    return zqDiskPathFree(ZQ_DATA_DIR);
}

uint64_t zqDiskPathFree(const char* path) {
    return bytesOf(path, Measure::Available);
}

uint64_t zqDiskSize() {
    return zqDiskPathSize(ZQ_DATA_DIR) + zqDiskPathSize("/");
}

uint64_t zqDiskPathSize(const char* path) {
    return bytesOf(path, Measure::Total);
}

int zqDiskClean() {
    if (zqDirClean(ZQ_USER_DIR) != 0) return -1;
    char token[256];
    snprintf(token, sizeof token, "%s%s", ZQ_DATA_DIR, ZQ_PROGRAM_TOKEN);
    return remove(token);
}
