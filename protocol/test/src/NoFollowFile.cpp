/*
 * Writes a file through a descriptor it owns, and fails to open when the last part of the path is
 * a symbolic link. Open first closes a descriptor still held, and the destructor closes the last
 * one.
 */
#include "NoFollowFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace Tarvinox {

NoFollowFile::~NoFollowFile() {
    Close();
}

bool NoFollowFile::Open(const char* name, int flags, mode_t mode) {
    Close();
    if (name == nullptr) return false;
    _descriptor = open(name, O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | flags, mode);
    return _descriptor >= 0;
}

bool NoFollowFile::Write(const char* data, std::size_t size) {
    if (_descriptor < 0) return false;
    std::size_t done = 0;
    while (done < size) {
        const ssize_t count = write(_descriptor, data + done, size - done);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) return false;
        done += static_cast<std::size_t>(count);
    }
    return true;
}

bool NoFollowFile::Close() {
    if (_descriptor < 0) return false;
    const int descriptor = _descriptor;
    // Cleared before the close, so a later Close cannot hit a number the system has reused.
    _descriptor = -1;
    return close(descriptor) == 0;
}

}  // namespace Tarvinox
