/*
 * Reads regular files into strings without waiting on a FIFO and without exceeding a byte limit.
 * openRegular() hands out a checked descriptor that the caller must close, and read() builds on
 * it. Failures are reported through errno, which is saved across close() and logging because both
 * may change it.
 */
#include "FileReader.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "ConfigConstants.h"
#include "ZqLogger.h"

namespace {

CZqLogger logger("GlobalUtility");

}  // namespace

int FileReader::openRegular(const std::string& path) {
    // Opening a FIFO without O_NONBLOCK waits for a writer; whatever the path names, the
    // open returns at once and the kind is checked on the descriptor itself.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return -1;
    struct stat st;
    if (fstat(fd, &st) != 0) {
        const int error = errno;
        close(fd);
        errno = error;
        return -1;
    }
    if (!S_ISREG(st.st_mode)) {
        logger.zqError("GlobalUtility refused to read %s: not a regular file", path.c_str());
        close(fd);
        errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        return -1;
    }
    return fd;
}

bool FileReader::read(const std::string& path, std::string& content, size_t maxBytes) {
    const int fd = openRegular(path);
    if (fd < 0) return false;
    struct stat st;
    int error = fstat(fd, &st) == 0 ? 0 : errno;
    // The reported size only allows an early refusal; the loop below counts again, since a file
    // may grow while read or report size 0, as those in /proc do. Exactly maxBytes bytes are
    // accepted.
    if (error == 0 && static_cast<unsigned long long>(st.st_size) > maxBytes) error = EFBIG;
    std::string received;
    char piece[8192];
    while (error == 0) {
        const ssize_t n = ::read(fd, piece, sizeof piece);
        if (n == 0) break;
        if (n < 0) {
            if (errno != EINTR) error = errno;
            continue;
        }
        if (received.size() + static_cast<size_t>(n) > maxBytes) {
            error = EFBIG;
            break;
        }
        received.append(piece, static_cast<size_t>(n));
    }
    close(fd);
    if (error != 0) {
        logger.zqError("GlobalUtility could not read %s: error %d", path.c_str(), error);
        errno = error;
        return false;
    }
    // Assigned only after a complete read, so on failure the caller's string is unchanged.
    content = std::move(received);
    return true;
}
