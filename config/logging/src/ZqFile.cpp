/*
 * Offers file status, copying, links, descriptor flags and text transfer over the POSIX and stdio
 * calls. Functions that take a path close what they open, so no state is kept between calls. Both
 * line readers share readLine and differ in how they treat bad arguments and read errors. The two
 * sysfile functions transfer their text in a single call and report failures with perror.
 */
#include "ZqFile.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

constexpr size_t kCopyBlock = 1024;
constexpr size_t kPrintfMax = 1024;

// Both name one file: copying would truncate the source before reading it.
bool sameFile(FILE* opened, const char* path) {
    struct stat a;
    struct stat b;
    // Device and inode numbers together identify a file, so hard links and symbolic links to the
    // source are caught too. A destination that does not exist fails stat and counts as different.
    return fstat(fileno(opened), &a) == 0 && stat(path, &b) == 0 && a.st_dev == b.st_dev &&
           a.st_ino == b.st_ino;
}

bool copyStream(FILE* in, FILE* out) {
    char block[kCopyBlock];
    size_t count;
    while ((count = fread(block, 1, sizeof block, in)) > 0)
        if (fwrite(block, 1, count, out) != count) return false;
    return !ferror(in);
}

int readByte(int descriptor, char* byte) {
    for (;;) {
        const ssize_t n = read(descriptor, byte, 1);
        // Returns 1 for a byte, 0 at the end of input and -1 on error; a read interrupted by a
        // signal is tried again.
        if (n >= 0 || errno != EINTR) return static_cast<int>(n);
    }
}

// One line as zqFioRdString reads it; `errorEndsLine` makes a read error after some bytes
// end the line like the end of input.
int readLine(int descriptor, char* buffer, int size, bool errorEndsLine) {
    // The result counts the terminator: "ab" and a line end leave "ab" and return 3. An empty line
    // returns 1, which keeps it apart from the -1 of an input with nothing left.
    int count = 0;
    while (count < size) {
        char byte = 0;
        const int n = readByte(descriptor, &byte);
        if (n < 0 && !(errorEndsLine && count > 0)) return -1;
        if (n <= 0) {
            if (count == 0) return -1;
            buffer[count] = '\0';
            return count + 1;
        }
        if (byte == '\n' || byte == '\0') {
            buffer[count] = '\0';
            return count + 1;
        }
        buffer[count++] = byte;
    }
    // Reached when size bytes came without a line end; all of them are kept and no terminator is
    // written.
    return size;
}

// Closes without hiding the reason of the call before, which perror reports.
void closeKeepingErrno(int descriptor) {
    const int error = errno;
    close(descriptor);
    errno = error;
}

// The unsupported path forms open the file once, as callers may expect them to touch it.
int unsupportedOnPath(const char* path) {
    if (path) {
        const int descriptor = open(path, O_RDONLY);
        if (descriptor >= 0) close(descriptor);
    }
    return -1;
}

}  // namespace

int zqFileStat(const char* path, ZqFileInfo* info) {
    if (!path || !info) return -1;
    struct stat status;
    if (stat(path, &status) != 0) return -1;
    *info = ZqFileInfo{};
    uint16_t attributes = S_ISREG(status.st_mode)   ? ZQ_FILE_KIND_REGULAR
                          : S_ISDIR(status.st_mode) ? ZQ_FILE_KIND_DIRECTORY
                                                    : ZQ_FILE_KIND_OTHER;
    if (status.st_mode & S_IRUSR) attributes |= ZQ_FILE_OWNER_READ;
    if (status.st_mode & S_IWUSR) attributes |= ZQ_FILE_OWNER_WRITE;
    if (status.st_mode & S_IXUSR) attributes |= ZQ_FILE_OWNER_EXECUTE;
    // Looks at the first character of the path as given, so "./a" sets the flag and "dir/.a" does
    // not.
    if (path[0] == '.') attributes |= ZQ_FILE_DOT_PATH;
    info->attributes = attributes;
    info->size = static_cast<uint32_t>(status.st_size);

    struct tm local = {};
    localtime_r(&status.st_mtime, &local);
    // struct tm counts months from 0 and years from 1900, so a tm_year of 124 becomes 2024.
    info->month = static_cast<uint8_t>(local.tm_mon + 1);
    info->day = static_cast<uint8_t>(local.tm_mday);
    info->year = static_cast<uint16_t>(local.tm_year + 1900);
    info->hour = static_cast<uint8_t>(local.tm_hour);
    info->minute = static_cast<uint8_t>(local.tm_min);
    info->second = static_cast<uint8_t>(local.tm_sec);
    // Each field is bounded to its width, so the texts always fit their arrays.
    snprintf(info->timeText, sizeof info->timeText, "%02u:%02u:%02u", info->hour % 100u,
             info->minute % 100u, info->second % 100u);
    snprintf(info->dateText, sizeof info->dateText, "%02u/%02u/%04u", info->month % 100u,
             info->day % 100u, info->year % 10000u);
    return 0;
}

int zqFileDelete(const char* path) {
    if (!path) return -1;
    return unlink(path);
}

int zqFileCopy(const char* source, const char* destination) {
    if (!source || !destination) return -1;
    FILE* in = fopen(source, "rb");
    if (!in) return -1;
    if (sameFile(in, destination)) {
        fclose(in);
        errno = EINVAL;
        return -1;
    }
    FILE* out = fopen(destination, "wb");
    if (!out) {
        fclose(in);
        return -1;
    }
    bool copied = copyStream(in, out);
    fclose(in);
    // Buffered bytes may be written as late as fclose, so its failure also makes the copy fail.
    // Whatever reached the destination stays there.
    if (fclose(out) != 0) copied = false;
    return copied ? 0 : -1;
}

long long zqFileSize(const char* path) {
    struct stat status;
    if (!path || stat(path, &status) != 0) return -1;
    return static_cast<long long>(status.st_size);
}

long long zqFileSizeByFd(int descriptor) {
    struct stat status;
    if (fstat(descriptor, &status) != 0) return -1;
    return static_cast<long long>(status.st_size);
}

int zqFdSetCloexecFlag(int descriptor, int on) {
    const int flags = fcntl(descriptor, F_GETFD);
    if (flags < 0) return flags;
    // Changes one bit of the flags just read, so the other descriptor flags keep their values.
    return fcntl(descriptor, F_SETFD, on ? (flags | FD_CLOEXEC) : (flags & ~FD_CLOEXEC));
}

int zqFileSystemStat(const char* path, unsigned long words[4]) {
    struct statvfs fs;
    if (!path || !words || statvfs(path, &fs) != 0) return -1;
    // The other three words are the block unit in bytes, the total blocks and the blocks open to
    // unprivileged users; words[1] * words[3] is the available space in bytes.
    words[0] = 0;
    words[1] = fs.f_frsize;
    words[2] = static_cast<unsigned long>(fs.f_blocks);
    words[3] = static_cast<unsigned long>(fs.f_bavail);
    return 0;
}

int zqFileTimeGet(const char* path, time_t* modified, time_t* other) {
    struct stat status;
    if (!path || stat(path, &status) != 0) return -1;
    if (modified) *modified = status.st_mtime;
    if (other) *other = 0;
    return 0;
}

int zqFileTimeSet(const char* path, time_t, time_t) {
    return unsupportedOnPath(path);
}

int zqFileFTimeSet(int, time_t, time_t) {
    return -1;
}

int zqFileStatAttrib(const char* path, uint16_t*) {
    return unsupportedOnPath(path);
}

int zqFileFStatAttrib(int, uint16_t*) {
    return -1;
}

int zqFileSymLink(const char* target, const char* link) {
    if (!target || !link) return -1;
    return symlink(target, link);
}

int zqFileReadLink(const char* path, char* buffer, size_t size) {
    if (!path || !buffer) return -1;
    // readlink adds no terminator, so the caller must go by the returned length; a length equal to
    // size may be a cut target.
    return static_cast<int>(readlink(path, buffer, size));
}

int zqFdPrintf(int descriptor, const char* format, ...) {
    if (!format) return -1;
    char text[kPrintfMax];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    // Text beyond kPrintfMax - 1 characters is dropped: a result of 2000 characters writes 1023
    // bytes. strlen measures what was kept, which the return value of vsnprintf would overstate.
    return static_cast<int>(write(descriptor, text, strlen(text)));
}

int zqPrintf(const char* format, ...) {
    if (!format) return -1;
    va_list args;
    va_start(args, format);
    const int written = vprintf(format, args);
    va_end(args);
    return written;
}

int zqFioRdString(int descriptor, char* buffer, int size) {
    if (!buffer || size < 1) return -1;
    return readLine(descriptor, buffer, size, false);
}

int fioRdString(int descriptor, char* buffer, int size) {
    // Unlike zqFioRdString, a missing buffer or a size of 0 gives 0 here rather than -1.
    if (!buffer || size == 0) return 0;
    if (size < 0) return -1;
    return readLine(descriptor, buffer, size, true);
}

int zqWriteToSysFile(const char* path, const char* text) {
    if (!path || !text) return -1;
    const int descriptor = open(path, O_WRONLY);
    ssize_t written = -1;
    if (descriptor >= 0) {
        written = write(descriptor, text, strlen(text));
        closeKeepingErrno(descriptor);
    }
    // Zero counts as a failure as well, so an empty text returns -1.
    if (written <= 0) {
        perror("Failed to write to sysfile\n");
        return -1;
    }
    return static_cast<int>(written);
}

int zqReadFromSysFile(const char* path, char* buffer, size_t size) {
    if (!path || !buffer) return -1;
    const int descriptor = open(path, O_RDONLY);
    ssize_t count = -1;
    if (descriptor >= 0) {
        // One read of up to size bytes, with no terminator added; an empty file returns 0, not an
        // error.
        count = read(descriptor, buffer, size);
        closeKeepingErrno(descriptor);
    }
    if (count < 0) {
        perror("Failed to read to sysfile\n");
        return -1;
    }
    return static_cast<int>(count);
}
