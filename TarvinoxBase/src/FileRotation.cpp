#include "FileRotation.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

namespace {

/// The size of the regular file `name`; 0 when there is none.
std::uintmax_t RegularSize(const std::string& name) {
    struct stat status {};
    if (::lstat(name.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return 0;
    return static_cast<std::uintmax_t>(status.st_size);
}

}  // namespace

std::string FileRotation::OlderName(const std::string& name) {
    return name + ".1";
}

bool FileRotation::Due(std::uintmax_t size, std::size_t adding, std::uintmax_t limit) {
    return size > 0 && size + adding > limit;
}

bool FileRotation::Rotate(const std::string& name) {
    // A link is renamed, never what it points to.
    return std::rename(name.c_str(), OlderName(name).c_str()) == 0;
}

bool FileRotation::RotateWhenDue(const std::string& name, std::size_t adding, std::uintmax_t limit) {
    struct stat status {};
    // Only a regular file grows: a pipe or a device written to as the log stays as it is.
    if (::stat(name.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return false;
    return Due(static_cast<std::uintmax_t>(status.st_size), adding, limit) && Rotate(name);
}

bool FileRotation::Prepare(const std::string& name, std::size_t adding, std::uintmax_t limit,
                           const std::function<std::uintmax_t()>& room, bool& rotated) {
    rotated = false;
    struct stat status {};
    const bool there = ::stat(name.c_str(), &status) == 0;
    if (there && !S_ISREG(status.st_mode)) return true;
    const std::uintmax_t size = there ? static_cast<std::uintmax_t>(status.st_size) : 0;
    std::uintmax_t free = room();
    if (free / 2 < limit) {
        // The file and its older copy share what the log may hold on this disk: rotated at
        // half of it, the file frees the copy's room while the newest half stays.
        limit = std::min(limit, (free + size + RegularSize(OlderName(name))) / 2);
    }
    if (Due(size, adding, limit)) rotated = Rotate(name);
    if (free >= adding) return true;
    free = room();
    if (free < adding && std::remove(OlderName(name).c_str()) == 0) free = room();
    return free >= adding;
}
