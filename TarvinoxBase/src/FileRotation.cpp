#include "FileRotation.h"

#include <sys/stat.h>

#include <cstdio>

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
