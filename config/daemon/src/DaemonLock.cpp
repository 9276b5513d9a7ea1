#include "DaemonLock.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "ZqLogger.h"

namespace {

CZqLogger logger("Corvane");

// Only root opens the file: another user who could open it could hold the lock.
constexpr mode_t kLockMode = 0600;

bool lockWaiting(int fd, int operation) {
    while (flock(fd, operation) != 0) {
        if (errno != EINTR) return false;
    }
    return true;
}

}  // namespace

DaemonLock::~DaemonLock() {
    if (m_fd >= 0) close(m_fd);
}

bool DaemonLock::acquire() {
    // Not through a link, not waiting on a FIFO, never handed to a command the daemon runs.
    m_fd = open(LOCK_PATH, O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY,
                kLockMode);
    if (m_fd < 0) {
        logger.zqError("Corvane cannot open its lock %s: %s", LOCK_PATH, strerror(errno));
        return false;
    }
    struct stat status {};
    if (fstat(m_fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_uid != 0 ||
        fchmod(m_fd, kLockMode) != 0) {
        logger.zqError("Corvane refuses its lock %s: it is not a regular file of root's",
                       LOCK_PATH);
        return false;
    }
    if (lockWaiting(m_fd, LOCK_EX | LOCK_NB)) return true;
    if (errno != EWOULDBLOCK) {
        logger.zqError("Corvane cannot lock %s: %s", LOCK_PATH, strerror(errno));
        return false;
    }
    logger.zqWarn("Corvane waits until the corvane that holds %s has exited", LOCK_PATH);
    if (!lockWaiting(m_fd, LOCK_EX)) {
        logger.zqError("Corvane cannot lock %s: %s", LOCK_PATH, strerror(errno));
        return false;
    }
    logger.zqWarn("Corvane holds %s", LOCK_PATH);
    return true;
}
