#include "LogFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "RegularFile.h"

bool LogFile::Open(int folder, const std::string& name, bool anew) {
    Close();
    _descriptor = RegularFile::OpenAt(folder, name, O_WRONLY | O_APPEND | O_CREAT);
    if (_descriptor < 0) {
        _error = errno;
        return false;
    }
    // Emptied only once it is known to be a regular file.
    if (anew && ::ftruncate(_descriptor, 0) != 0) {
        _error = errno;
        Close();
        return false;
    }
    return true;
}

void LogFile::Close() {
    if (_descriptor >= 0) ::close(_descriptor);
    _descriptor = -1;
}

bool LogFile::Append(const char* bytes, std::size_t size) {
    if (_descriptor < 0) {
        _error = EBADF;
        return false;
    }
    struct stat before {};
    const bool sized = ::fstat(_descriptor, &before) == 0;
    std::size_t left = size;
    while (left > 0) {
        const ssize_t written = ::write(_descriptor, bytes, left);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            _error = written < 0 ? errno : ENOSPC;
            // A part of a line would run into the next one: the file is left as it was,
            // unless another writer sharing it appended meanwhile.
            struct stat after {};
            if (left < size && sized && ::fstat(_descriptor, &after) == 0 &&
                after.st_size == before.st_size + static_cast<off_t>(size - left))
                (void)::ftruncate(_descriptor, before.st_size);
            return false;
        }
        bytes += written;
        left -= static_cast<std::size_t>(written);
    }
    return true;
}
