#pragma once

// Directories of the operating-system layer. Results: 0 (or a value) for success, -1 for
// failure; null arguments give -1.

#include <cstdint>
#include <dirent.h>

/// One open directory stream; opened by zqDirOpen, closed by zqDirClose.
struct ZqDir {
    DIR* stream;  ///< null while closed
};

/// Entry types of ZqDirEntry::type.
constexpr uint16_t ZQ_DIR_TYPE_UNKNOWN = 0;
constexpr uint16_t ZQ_DIR_TYPE_BLOCK = 1;
constexpr uint16_t ZQ_DIR_TYPE_CHARACTER = 2;
constexpr uint16_t ZQ_DIR_TYPE_DIRECTORY = 3;
constexpr uint16_t ZQ_DIR_TYPE_FIFO = 4;
constexpr uint16_t ZQ_DIR_TYPE_SYMLINK = 5;
constexpr uint16_t ZQ_DIR_TYPE_REGULAR = 6;
constexpr uint16_t ZQ_DIR_TYPE_SOCKET = 7;

/// One entry read by zqDirRead.
struct ZqDirEntry {
    char name[256];  ///< entry name
    uint16_t type;   ///< ZQ_DIR_TYPE_*
};

/// The current directory into `buffer` (255 bytes at most).
int zqDirGet(char* buffer);
/// Changes the process's current directory.
int zqDirChange(const char* path);
/// Creates every missing directory along `path` ("/" and "\" separate), mode 0755. 0 also
/// when it exists already; -1 when one cannot be made or the path is longer than 1023
/// characters.
int zqDirMake(const char* path);
/// Opens the directory into `dir`.
int zqDirOpen(const char* path, ZqDir* dir);
/// The next entry's name and type. -1 at the end or on error. An entry of a type outside
/// ZQ_DIR_TYPE_* gives 0 with the name filled and `type` left as it was.
int zqDirRead(ZqDir* dir, ZqDirEntry* entry);
/// Closes the directory.
int zqDirClose(ZqDir* dir);
/// Removes an empty directory.
int zqDirRemove(const char* path);
/// Removes `path` and everything below it ("rm -rf", run without a shell). -1 when the
/// program could not be run, else 0.
int zqDirRemoveRecursively(const char* path);
/// The same as zqDirRemoveRecursively.
int zqDirDelete(const char* path);
/// Copies the regular files directly inside `source` into the existing directory
/// `destination`; subdirectories and other entries are skipped. -1 at the first file that
/// cannot be inspected or copied.
int zqDirCopy(const char* source, const char* destination);
/// Removes every entry of the directory (files and empty subdirectories). 0 once every
/// entry was tried; -1 when the directory cannot be opened.
int zqDirClean(const char* path);
/// Writes each entry name and a newline to `descriptor`. -1 when the path is null or the
/// directory cannot be opened or closed.
int zqDirList(int descriptor, const char* path);
