#include "FolderCreator.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

#include "ZqLogger.h"

namespace {

CZqLogger logger("GlobalUtility");

bool isFolder(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Makes the one folder `path`, whose parent exists, with exactly `mode`; true when a folder is
// there afterwards (made by another process meanwhile counts).
bool makeOne(const std::string& path, mode_t mode) {
    if (mkdir(path.c_str(), mode) != 0) {
        if (errno == EEXIST && isFolder(path)) return true;
        if (errno == EEXIST) errno = ENOTDIR;
        return false;
    }
    // mkdir leaves out what the umask takes away.
    return chmod(path.c_str(), mode) == 0;
}

}  // namespace

bool FolderCreator::create(const std::string& path, mode_t mode) {
    if (path.empty()) {
        errno = ENOENT;
        return false;
    }
    std::string made;
    size_t start = 0;
    while (start <= path.size()) {
        size_t slash = path.find('/', start);
        if (slash == std::string::npos) slash = path.size();
        made = path.substr(0, slash);
        start = slash + 1;
        if (made.empty() || made.back() == '/' || isFolder(made)) continue;
        if (!makeOne(made, mode)) {
            const int error = errno;
            logger.zqError("Cannot create the folder %s: %s", made.c_str(), std::strerror(error));
            errno = error;
            return false;
        }
    }
    return isFolder(path);
}
