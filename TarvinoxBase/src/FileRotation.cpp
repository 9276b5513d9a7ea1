#include "FileRotation.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <limits>

#include "RegularFile.h"

namespace {

/// What `name` in `folder` is, a link there not followed: false when nothing is there.
bool StatusAt(int folder, const std::string& name, struct stat& status) {
    return ::fstatat(folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0;
}

/// The size of the regular file `name`; 0 when there is none.
std::uintmax_t RegularSize(int folder, const std::string& name) {
    struct stat status {};
    if (!StatusAt(folder, name, status) || !S_ISREG(status.st_mode)) return 0;
    return static_cast<std::uintmax_t>(status.st_size);
}

FileRotation::Identity IdentityOfStatus(const struct stat& status) {
    return {static_cast<std::uintmax_t>(status.st_dev), static_cast<std::uintmax_t>(status.st_ino)};
}

/// Rotates `name`, then makes a new empty file of that name: the name stays, whatever
/// becomes of the line. False when it could not rotate.
bool RotateAnew(int folder, const std::string& name) {
    if (!FileRotation::Rotate(folder, name)) return false;
    const int made = RegularFile::OpenAt(folder, name, O_WRONLY | O_CREAT);
    if (made >= 0) ::close(made);
    return true;
}

}  // namespace

std::string FileRotation::OlderName(const std::string& name) {
    return name + ".1";
}

bool FileRotation::Due(std::uintmax_t size, std::size_t adding, std::uintmax_t limit) {
    return size > 0 && size + adding > limit;
}

bool FileRotation::Rotate(int folder, const std::string& name) {
    // A link is renamed, never what it points to.
    return ::renameat(folder, name.c_str(), folder, OlderName(name).c_str()) == 0;
}

bool FileRotation::RotateWhenDue(int folder, const std::string& name, std::size_t adding, std::uintmax_t limit) {
    struct stat status {};
    // Only a regular file grows: a pipe or a device written to as the log stays as it is.
    if (::fstatat(folder, name.c_str(), &status, 0) != 0 || !S_ISREG(status.st_mode)) return false;
    return Due(static_cast<std::uintmax_t>(status.st_size), adding, limit) && Rotate(folder, name);
}

bool FileRotation::Prepare(int folder, const std::string& name, std::size_t adding, std::uintmax_t limit,
                           const Balance& balance, bool& rotated, std::uintmax_t earlier) {
    constexpr auto kMost = static_cast<std::uintmax_t>(std::numeric_limits<std::intmax_t>::max());
    rotated = false;
    struct stat status {};
    const bool there = StatusAt(folder, name, status);
    if (there && !S_ISREG(status.st_mode)) return true;
    const std::uintmax_t size = there ? static_cast<std::uintmax_t>(status.st_size) : 0;
    const std::intmax_t room = balance();
    const std::uintmax_t free = room > 0 ? static_cast<std::uintmax_t>(room) : 0;
    const std::uintmax_t beside = std::min(free, kMost) + std::min(earlier, kMost);
    if (beside / 2 < limit) {
        // The file and its older copy share what the log may hold on this disk, earlier
        // days' files going first: rotated at half of it, the newest half stays.
        limit = std::min(limit, (beside + size + RegularSize(folder, OlderName(name))) / 2);
    }
    const auto wanted = static_cast<std::intmax_t>(std::min<std::uintmax_t>(adding, kMost));
    if (room >= wanted) {
        if (Due(size, adding, limit)) rotated = RotateAnew(folder, name);
        return true;
    }
    // Short of room, the older copy (the oldest lines) goes only for a line that then fits,
    // never to write nothing; the file's lines stay, as the copy.
    if (size > 0 && room + static_cast<std::intmax_t>(std::min(Frees(folder, OlderName(name)), kMost)) >= wanted)
        rotated = RotateAnew(folder, name);
    // Another writer may have taken the copy's room meanwhile.
    return rotated && balance() >= wanted;
}

std::uintmax_t FileRotation::Frees(int folder, const std::string& name) {
    struct stat status {};
    if (!StatusAt(folder, name, status) || !S_ISREG(status.st_mode) || status.st_nlink != 1) return 0;
    // A sparse file frees its blocks only; a written one at least its bytes.
    return std::min(static_cast<std::uintmax_t>(status.st_size), static_cast<std::uintmax_t>(status.st_blocks) * 512);
}

FileRotation::Identity FileRotation::IdentityOf(int folder, const std::string& name) {
    struct stat status {};
    return StatusAt(folder, name, status) ? IdentityOfStatus(status) : Identity();
}

FileRotation::Identity FileRotation::IdentityOf(int descriptor) {
    struct stat status {};
    return descriptor >= 0 && ::fstat(descriptor, &status) == 0 ? IdentityOfStatus(status) : Identity();
}
