/*
 * Opens, reads and removes files by name, refusing whatever is not a regular file, a link as the
 * last part of the path included. Failures leave their reason in errno, with EINVAL for a wrong
 * kind of file.
 */
#include "RegularFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace RegularFile {

bool Remove(int folder, const std::string& name) {
    struct stat status {};
    if (::fstatat(folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) return false;
    if (!S_ISREG(status.st_mode)) {
        errno = EINVAL;
        return false;
    }
    return ::unlinkat(folder, name.c_str(), 0) == 0;
}

int Open(const std::string& path, int flags, mode_t mode) {
    return OpenAt(AT_FDCWD, path, flags, mode);
}

int OpenAt(int folder, const std::string& name, int flags, mode_t mode) {
    // Looked at before it is opened, as opening a device may do something of its own; what
    // takes the name meanwhile is refused by the open's own flags and the look after it.
    struct stat status {};
    // A missing name goes on to the open, so that O_CREAT can make the file.
    if (::fstatat(folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISREG(status.st_mode)) {
        errno = EINVAL;
        return -1;
    }
    // O_NONBLOCK keeps the open from waiting on a pipe that took the name, and O_NOCTTY keeps a
    // terminal from becoming the controlling one.
    const int descriptor =
        ::openat(folder, name.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, mode);
    if (descriptor < 0) return -1;
    if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(descriptor);
        // Set after the close, which may change errno itself.
        errno = EINVAL;
        return -1;
    }
    return descriptor;
}

// Appends to `out`. End of file before `count` bytes is still true, so callers must compare sizes;
// after an error the bytes already read stay.
bool Read(int descriptor, std::size_t count, std::vector<uint8_t>& out) {
    constexpr std::size_t kStep = 65536;
    while (count > 0) {
        const std::size_t step = std::min(count, kStep);
        const std::size_t before = out.size();
        out.resize(before + step);
        const ssize_t got = ::read(descriptor, out.data() + before, step);
        out.resize(before + (got > 0 ? static_cast<std::size_t>(got) : 0));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return false;
        if (got == 0) break;
        count -= static_cast<std::size_t>(got);
    }
    return true;
}

}  // namespace RegularFile
