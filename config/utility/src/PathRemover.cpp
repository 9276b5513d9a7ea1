#include "PathRemover.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "ZqLogger.h"

namespace {

CZqLogger logger("GlobalUtility");

// How many folders of a walk stay open below its top: deeper, the folder above is closed
// and entered again from below through "..", so that any depth takes the same few
// descriptors.
constexpr size_t kHeldFolders = 16;
// How often a walk begins again from its top after a folder it was in moved away.
constexpr int kMaxRestarts = 8;
// How often a folder is emptied: entries that a program still at work there made while it
// was emptied go too, and one that keeps making them cannot hold the walk for good.
constexpr int kMaxPasses = 8;

// Whether a folder's removal failed because it holds entries.
bool notEmpty(int error) {
    return error == ENOTEMPTY || error == EEXIST;
}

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

// The names in the folder open as `folder` ("." and ".." left out), read from its start
// through a small buffer of its own: a walk lists every folder of a deep tree once.
bool listNames(int folder, std::vector<std::string>& names) {
    if (lseek(folder, 0, SEEK_SET) != 0) return false;
    alignas(dirent64) char buffer[4096];
    for (;;) {
        const ssize_t n = getdents64(folder, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) return true;
        for (ssize_t at = 0; at < n;) {
            const auto* entry = reinterpret_cast<const dirent64*>(buffer + at);
            const char* name = entry->d_name;
            if (std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0)
                names.push_back(name);
            at += entry->d_reclen;
        }
    }
}

void logFailure(const char* what, const std::string& path, int error) {
    logger.zqError("%s %s: %s", what, path.c_str(), std::strerror(error));
    errno = error;
}

// Removes the entry `name` of the folder open as `parent` when it is no folder (a link
// included); a folder is opened instead, its descriptor in `folder`. True when nothing is
// left there or a folder was opened; false with errno telling why otherwise.
bool takeEntry(int parent, const char* name, int& folder) {
    folder = -1;
    // Tried twice: what lies there may change kind between the attempts.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (unlinkat(parent, name, 0) == 0 || errno == ENOENT) return true;
        if (errno != EISDIR && errno != EPERM) return false;
        const int unlinkError = errno;
        folder = openFolder(parent, name);
        if (folder >= 0) return true;
        if (errno == ENOENT) return true;
        if (errno != ENOTDIR && errno != ELOOP) return false;
        // No folder (any more): a link or a file that the unlink refused.
        if (unlinkError == EPERM) {
            errno = unlinkError;
            return false;
        }
    }
    return false;
}

// One folder of a walk, from its top down to where the walk is.
struct Level {
    std::string name;                ///< its name in the folder above
    dev_t device = 0;                ///< what it is: entered again only when it still is
    ino_t inode = 0;
    int fd = -1;                     ///< open while it is among the kHeldFolders deepest
    std::vector<std::string> names;  ///< its entries still to remove
    int error = 0;                   ///< why the first entry that stayed did
    int passes = 0;                  ///< how often it was emptied
};

// Empties a folder without recursion: memory grows with the depth and the entries still to
// remove, the descriptors held stay at most kHeldFolders + 1 at any depth.
class FolderWalk {
public:
    FolderWalk(int top, std::string shown) : _shown(std::move(shown)) {
        Level level;
        level.fd = top;
        _levels.push_back(std::move(level));
    }
    ~FolderWalk() {
        for (size_t i = 1; i < _levels.size(); ++i)
            if (_levels[i].fd >= 0) close(_levels[i].fd);
    }
    FolderWalk(const FolderWalk&) = delete;
    FolderWalk& operator=(const FolderWalk&) = delete;

    /// Empties the top folder; true when it is empty. May run again once it returned.
    bool run() {
        Level& top = _levels.front();
        if (!enter(top)) return fail(top, _shown, "Cannot read the folder");
        for (;;) {
            Level& here = _levels.back();
            if (here.names.empty()) {
                if (listedAgain(here)) continue;
                if (_levels.size() == 1) break;
                if (!leave()) return false;
                continue;
            }
            const std::string name = std::move(here.names.back());
            here.names.pop_back();
            int folder = -1;
            if (!takeEntry(here.fd, name.c_str(), folder)) {
                fail(here, pathOf(name), "Cannot remove");
                continue;
            }
            if (folder >= 0) descend(name, folder);
        }
        errno = _levels.front().error;
        return errno == 0;
    }

private:
    // Lists the entries made in the emptied folder `level` while it was emptied, for at most
    // kMaxPasses passes: whether there are any.
    static bool listedAgain(Level& level) {
        return level.error == 0 && ++level.passes < kMaxPasses &&
               listNames(level.fd, level.names) && !level.names.empty();
    }

    // Records what the level open as its fd is and lists its entries.
    static bool enter(Level& level) {
        struct stat st;
        if (fstat(level.fd, &st) != 0 || !listNames(level.fd, level.names)) return false;
        level.device = st.st_dev;
        level.inode = st.st_ino;
        return true;
    }

    void descend(const std::string& name, int folder) {
        Level level;
        level.name = name;
        level.fd = folder;
        if (!enter(level)) {
            fail(_levels.back(), pathOf(name), "Cannot read the folder");
            close(folder);
            return;
        }
        _levels.push_back(std::move(level));
        // The walk's top is the caller's and stays open.
        if (_levels.size() > kHeldFolders + 1) {
            Level& far = _levels[_levels.size() - 1 - kHeldFolders];
            close(far.fd);
            far.fd = -1;
        }
    }

    // Back from the emptied deepest folder to the one above, which it then removes. False
    // when the walk cannot go on.
    bool leave() {
        Level done = std::move(_levels.back());
        _levels.pop_back();
        Level& above = _levels.back();
        if (above.fd < 0 && !reenter(above, done.fd)) {
            const std::string shown = pathOf(done.name);
            close(done.fd);
            return restart(shown);
        }
        // A folder that keeps an entry stays, and so does each folder above it.
        if (done.error != 0) {
            if (above.error == 0) above.error = done.error;
        } else if (unlinkat(above.fd, done.name.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT) {
            if (notEmpty(errno) && done.passes < kMaxPasses) {
                // An entry made after its last listing: emptied once more.
                _levels.push_back(std::move(done));
                return true;
            }
            fail(above, pathOf(done.name), "Cannot remove");
        }
        close(done.fd);
        return true;
    }

    // Opens `above` again from the folder `below`, only when it is still the folder that
    // was left for `below` (not moved away, nor replaced by another).
    static bool reenter(Level& above, int below) {
        above.fd = openat(below, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK);
        if (above.fd < 0) return false;
        struct stat st;
        if (fstat(above.fd, &st) == 0 && st.st_dev == above.device && st.st_ino == above.inode)
            return true;
        close(above.fd);
        above.fd = -1;
        errno = ESTALE;
        return false;
    }

    // Begins again from the top, which stays open, after the folder `shown` was moved while
    // the walk was below it: what is left of it is found again from there. A tree that keeps
    // moving ends the walk after kMaxRestarts.
    bool restart(const std::string& shown) {
        const int error = errno;
        for (size_t i = 1; i < _levels.size(); ++i)
            if (_levels[i].fd >= 0) close(_levels[i].fd);
        _levels.resize(1);
        Level& top = _levels.front();
        top.names.clear();
        if (++_restarts > kMaxRestarts) {
            top.error = error;
            logFailure("Cannot go back above", shown, error);
            return false;
        }
        logger.zqWarn("The folder above %s moved while it was emptied; emptying %s again",
                      shown.c_str(), _shown.c_str());
        top.error = 0;
        if (listNames(top.fd, top.names)) return true;
        fail(top, _shown, "Cannot read the folder");
        return false;
    }

    // Notes that an entry of `level` stays, and logs it.
    bool fail(Level& level, const std::string& shown, const char* what) {
        const int error = errno;
        if (level.error == 0) level.error = error;
        if (_levels.front().error == 0) _levels.front().error = error;
        logFailure(what, shown, error);
        return false;
    }

    // The path of the entry `name` of the deepest folder, for the log.
    std::string pathOf(const std::string& name) const {
        std::string path = _shown;
        for (size_t i = 1; i < _levels.size(); ++i) path += "/" + _levels[i].name;
        return path + "/" + name;
    }

    const std::string _shown;
    std::vector<Level> _levels;
    int _restarts = 0;
};

// Removes the entry `name` of the folder open as `parent`: a folder with what it holds,
// anything else (a link included) itself.
bool removeAt(int parent, const char* name, const std::string& shown) {
    int folder = -1;
    if (!takeEntry(parent, name, folder)) {
        logFailure("Cannot remove", shown, errno);
        return false;
    }
    if (folder < 0) return true;
    FolderWalk walk(folder, shown);
    for (int pass = 1;; ++pass) {
        if (!walk.run()) break;
        if (unlinkat(parent, name, AT_REMOVEDIR) == 0 || errno == ENOENT) {
            close(folder);
            return true;
        }
        if (!notEmpty(errno) || pass >= kMaxPasses) {
            logFailure("Cannot remove", shown, errno);
            break;
        }
    }
    const int error = errno;
    close(folder);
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
    FolderWalk walk(fd, target);
    const bool removed = walk.run();
    const int error = errno;
    close(fd);
    errno = error;
    return removed;
}
