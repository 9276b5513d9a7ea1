#include "FileReplacement.h"

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>

namespace FileReplacement {

bool CreateNew(const std::string& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    return fd >= 0 && ::close(fd) == 0;
}

bool Synced(const std::string& path) {
    // Without blocking: a FIFO put in its place answers at once, and is no file synced.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
    if (fd < 0) return false;
    const bool synced = ::fsync(fd) == 0;
    return ::close(fd) == 0 && synced;
}

void Sweep(const std::string& folder, const std::string& prefix,
           const std::function<void(const std::string& path)>& removed) {
    namespace fs = std::filesystem;
    std::error_code error;
    fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, error);
    for (const fs::recursive_directory_iterator end; !error && it != end; it.increment(error)) {
        if (it->path().filename().string().rfind(prefix, 0) != 0) continue;
        std::error_code kind;
        if (it->symlink_status(kind).type() == fs::file_type::directory) continue;
        if (::unlink(it->path().c_str()) == 0) removed(it->path().string());
    }
}

}  // namespace FileReplacement
