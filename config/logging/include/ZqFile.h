#pragma once

// Files, descriptors and system files of the operating-system layer. Results: 0 (or a
// value) for success, -1 for failure; null arguments give -1.

#include <cstddef>
#include <cstdint>
#include <ctime>

/// Bits of ZqFileInfo::attributes. The low two bits hold the kind.
constexpr uint16_t ZQ_FILE_KIND_MASK = 0x03;
constexpr uint16_t ZQ_FILE_KIND_OTHER = 0;
constexpr uint16_t ZQ_FILE_KIND_DIRECTORY = 1;
constexpr uint16_t ZQ_FILE_KIND_REGULAR = 2;
constexpr uint16_t ZQ_FILE_OWNER_READ = 0x04;
constexpr uint16_t ZQ_FILE_OWNER_WRITE = 0x08;
constexpr uint16_t ZQ_FILE_OWNER_EXECUTE = 0x10;
/// The path as given begins with ".".
constexpr uint16_t ZQ_FILE_DOT_PATH = 0x80;

/// A file's status as zqFileStat gives it; times are the local modification time.
struct ZqFileInfo {
    uint16_t attributes;  ///< ZQ_FILE_* bits
    uint32_t size;        ///< size in bytes
    char timeText[10];    ///< "hh:mm:ss"
    char dateText[12];    ///< "MM/DD/YYYY"
    uint8_t month;        ///< 1-12
    uint8_t day;          ///< day of the month
    uint16_t year;        ///< full year
    uint8_t hour;
    uint8_t minute;
    uint8_t second;
};

/// Fills `info` from the file's status.
int zqFileStat(const char* path, ZqFileInfo* info);
/// Unlinks the file; the system's result.
int zqFileDelete(const char* path);
/// Copies `source` into `destination` (created or truncated). -1 when either cannot be
/// opened, when both name the same file, or when reading or writing fails.
int zqFileCopy(const char* source, const char* destination);
/// Size in bytes; -1 on failure.
long long zqFileSize(const char* path);
long long zqFileSizeByFd(int descriptor);
/// Sets (`on` non-zero) or clears the close-on-exec flag, keeping the other descriptor
/// flags; the result of the last descriptor call (negative on failure).
int zqFdSetCloexecFlag(int descriptor, int on);
/// Fills `words` with 0, block size, total blocks and blocks available to unprivileged
/// users of the file system holding `path`.
int zqFileSystemStat(const char* path, unsigned long words[4]);
/// Modification time (seconds) into `modified`, 0 into `other`, each when given.
int zqFileTimeGet(const char* path, time_t* modified, time_t* other);
/// Not supported: always -1.
int zqFileTimeSet(const char* path, time_t modified, time_t other);
int zqFileFTimeSet(int descriptor, time_t modified, time_t other);
int zqFileStatAttrib(const char* path, uint16_t* attributes);
int zqFileFStatAttrib(int descriptor, uint16_t* attributes);
/// The system's symbolic-link calls and results (readlink adds no terminator).
int zqFileSymLink(const char* target, const char* link);
int zqFileReadLink(const char* path, char* buffer, size_t size);
/// Formats into 1024 bytes (longer text is cut) and writes it to `descriptor`; the
/// write's result.
int zqFdPrintf(int descriptor, const char* format, ...) __attribute__((format(printf, 2, 3)));
/// Formats to standard output; the number of characters written.
int zqPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));

/// Reads one line byte by byte into `buffer`. A "\n" or a zero byte is stored as the
/// terminator and ends the line: the count stored, terminator included. End of input after
/// some bytes stores a terminator too (count + 1); before any byte, or a read error, -1.
/// When `size` bytes fill up without a line end: `size`, with no terminator. -1 when
/// `size` < 1.
int zqFioRdString(int descriptor, char* buffer, int size);
/// zqFioRdString, except that a null buffer or size 0 gives 0 and a read error after some
/// bytes ends the line like the end of input.
int fioRdString(int descriptor, char* buffer, int size);

/// Writes `text` from the start of an existing file (not created, not truncated): the
/// bytes written. When the file cannot be opened or nothing was written, reports
/// "Failed to write to sysfile\n" through perror and gives -1.
int zqWriteToSysFile(const char* path, const char* text);
/// Reads at most `size` bytes from the start of the file (no terminator added): the bytes
/// read, or "Failed to read to sysfile\n" through perror and -1.
int zqReadFromSysFile(const char* path, char* buffer, size_t size);
