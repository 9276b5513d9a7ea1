#pragma once

// Disks of the operating-system layer: space on the layer's data partition and clearing
// its user area.

#include <cstdint>

/// The layer's data directory and its user area.
constexpr const char* ZQ_DATA_DIR = "/opt/vozq/";
constexpr const char* ZQ_USER_DIR = "/opt/vozq/user/";
/// Token file in ZQ_DATA_DIR removed by zqDiskClean.
constexpr const char* ZQ_PROGRAM_TOKEN = "PROG.TKN";

/// Bytes available to unprivileged users on the file system of ZQ_DATA_DIR; 0 on failure.
uint64_t zqDiskFree();
/// The same for the file system of `path`.
uint64_t zqDiskPathFree(const char* path);
/// Total bytes of the file system of ZQ_DATA_DIR plus those of "/"; a part that cannot be
/// read counts 0.
uint64_t zqDiskSize();
/// Total bytes of the file system of `path`; 0 on failure.
uint64_t zqDiskPathSize(const char* path);
/// Removes every entry of ZQ_USER_DIR, then ZQ_DATA_DIR's ZQ_PROGRAM_TOKEN: the result of
/// that removal, or -1 when the user area cannot be opened.
int zqDiskClean();
