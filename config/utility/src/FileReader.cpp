#include "FileReader.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include "ConfigConstants.h"
#include "ZqLogger.h"

namespace {

CZqLogger logger("GlobalUtility");

}  // namespace

bool FileReader::read(const std::string& path, std::string& content, size_t maxBytes) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return false;
    std::string received;
    char piece[8192];
    int error = 0;
    for (;;) {
        const ssize_t n = ::read(fd, piece, sizeof piece);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            error = errno;
            break;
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
    content = std::move(received);
    return true;
}
