#include "PathRemover.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "ZqLogger.h"

namespace {

CZqLogger logger("GlobalUtility");

// The path without trailing "/" (the root stays "/").
std::string trimmed(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

// Opens the folder `name` of the folder open as `parent` (AT_FDCWD for the current one),
// refusing a link there.
int openFolder(int parent, const char* name) {
    return openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
}

bool removeAt(int parent, const char* name, const std::string& shown);

// Removes every entry of the folder open as `folder` (its descriptor stays open).
bool emptyFolder(int folder, const std::string& shown) {
    const int listed = dup(folder);
    DIR* dir = listed >= 0 ? fdopendir(listed) : nullptr;
    if (!dir) {
        const int error = errno;
        if (listed >= 0) close(listed);
        logger.zqError("Cannot read the folder %s: %s", shown.c_str(), std::strerror(error));
        errno = error;
        return false;
    }
    std::vector<std::string> names;
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        names.push_back(name);
    }
    closedir(dir);
    bool removed = true;
    int firstError = 0;
    for (const std::string& name : names) {
        if (!removeAt(folder, name.c_str(), shown + "/" + name)) {
            if (removed) firstError = errno;
            removed = false;
        }
    }
    if (!removed) errno = firstError;
    return removed;
}

// Removes the entry `name` of the folder open as `parent`: a folder with what it holds,
// anything else (a link included) itself.
bool removeAt(int parent, const char* name, const std::string& shown) {
    // Tried twice: what lies there may change kind between the attempts.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (unlinkat(parent, name, 0) == 0 || errno == ENOENT) return true;
        if (errno != EISDIR && errno != EPERM) break;
        const int unlinkError = errno;
        const int folder = openFolder(parent, name);
        if (folder < 0) {
            if (errno == ENOENT) return true;
            if (errno == ENOTDIR || errno == ELOOP) {
                // No folder (any more): a link or a file that the unlink refused.
                if (unlinkError == EPERM) {
                    errno = unlinkError;
                    break;
                }
                continue;
            }
            break;
        }
        const bool emptied = emptyFolder(folder, shown);
        const int emptyError = errno;
        close(folder);
        if (!emptied) {
            errno = emptyError;
            return false;
        }
        if (unlinkat(parent, name, AT_REMOVEDIR) == 0 || errno == ENOENT) return true;
        break;
    }
    const int error = errno;
    logger.zqError("Cannot remove %s: %s", shown.c_str(), std::strerror(error));
    errno = error;
    return false;
}

}  // namespace

bool PathRemover::remove(const std::string& path) {
    const std::string target = trimmed(path);
    const size_t slash = target.rfind('/');
    const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    if (name.empty() || name == "." || name == "..") {
        logger.zqError("Refusing to remove %s", path.c_str());
        errno = EINVAL;
        return false;
    }
    const std::string above =
        slash == std::string::npos ? "." : slash == 0 ? "/" : target.substr(0, slash);
    const int parent = open(above.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (parent < 0) {
        if (errno == ENOENT) return true;
        const int error = errno;
        logger.zqError("Cannot open the folder of %s: %s", target.c_str(), std::strerror(error));
        errno = error;
        return false;
    }
    const bool removed = removeAt(parent, name.c_str(), target);
    const int error = errno;
    close(parent);
    errno = error;
    return removed;
}

bool PathRemover::removeEntries(const std::string& folder) {
    const std::string target = trimmed(folder);
    const int fd = openFolder(AT_FDCWD, target.c_str());
    if (fd < 0) {
        if (errno == ENOENT) return true;
        // A link (or a file) where the folder should be: it goes, what it names stays.
        if (errno == ELOOP || errno == ENOTDIR) return remove(target);
        const int error = errno;
        logger.zqError("Cannot open the folder %s: %s", target.c_str(), std::strerror(error));
        errno = error;
        return false;
    }
    const bool removed = emptyFolder(fd, target);
    const int error = errno;
    close(fd);
    errno = error;
    return removed;
}
