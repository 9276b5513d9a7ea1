#include "AtomicFileWriter.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "ConfigConstants.h"
#include "PathRemover.h"
#include "ZqLogger.h"

namespace {

CZqLogger logger("GlobalUtility");

constexpr int kMaxTempTries = 100;
constexpr mode_t kSharedMode = 0644;
constexpr mode_t kSecretMode = 0600;
// What an existing file's mode keeps when it is replaced: no write permission of group or
// others, no set-id or sticky bit.
constexpr mode_t kKeptModeBits = 0755;

std::atomic<unsigned> g_tempCounter{0};

std::string folderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

const char* const kTempMark = ".tmp.";

bool isDigits(const std::string& text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

// The process number in a temp file name ".<name>.tmp.<process>.<count>", with the name of
// the file it was to replace in `target`; an empty text for a name of any other pattern.
std::string tempOwner(const std::string& name, std::string& target) {
    if (name.size() < 2 || name[0] != '.') return "";
    const size_t mark = name.rfind(kTempMark);
    if (mark == std::string::npos || mark < 2) return "";
    const std::string rest = name.substr(mark + std::strlen(kTempMark));
    const size_t dot = rest.find('.');
    if (dot == std::string::npos) return "";
    const std::string owner = rest.substr(0, dot);
    if (!isDigits(owner) || !isDigits(rest.substr(dot + 1))) return "";
    target = name.substr(1, mark - 1);
    return owner;
}

// Removes the stale temp files of `folder`, of the targets named in `targets` only when it
// is not null.
int removeStale(const std::string& folder, const std::set<std::string>* targets,
                TempOwners owners) {
    DIR* dir = opendir(folder.c_str());
    if (!dir) return 0;
    const std::string own = std::to_string(getpid());
    int removed = 0;
    while (const dirent* entry = readdir(dir)) {
        std::string target;
        const std::string owner = tempOwner(entry->d_name, target);
        if (owner.empty() || (owners == TempOwners::OtherProcesses && owner == own) ||
            (targets && !targets->count(target)))
            continue;
        const std::string path = folder + "/" + entry->d_name;
        struct stat st;
        if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        if (unlink(path.c_str()) == 0) {
            logger.zqWarn("GlobalUtility removed the stale temp file %s", path.c_str());
            ++removed;
        } else {
            logger.zqError("GlobalUtility could not remove the stale temp file %s: %s",
                           path.c_str(), strerror(errno));
        }
    }
    closedir(dir);
    return removed;
}

// A new, empty file beside `target` that no other writer uses.
int createTemp(const std::string& target, mode_t mode, std::string& tempPath) {
    const size_t slash = target.rfind('/');
    const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    const std::string prefix = folderOf(target) + "/." + base + kTempMark +
                               std::to_string(getpid()) + ".";
    for (int i = 0; i < kMaxTempTries; ++i) {
        tempPath = prefix + std::to_string(g_tempCounter++);
        const int fd = open(tempPath.c_str(),
                            O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

bool writeAll(int fd, const std::string& content) {
    size_t done = 0;
    while (done < content.size()) {
        const ssize_t n = ::write(fd, content.data() + done, content.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// Owner, group and mode of the file that is replaced. A new file keeps the mode it was
// created with (kSharedMode or kSecretMode, less what the umask takes away: never more); a
// mode is set only where it must change, since a file system without modes (a USB stick's)
// refuses a change it cannot show. A secret's mode is set whatever the umask took away;
// only such a file system refuses it to the file's owner, and the file stays as it was
// created.
bool setAccess(int fd, const struct stat* existing, FileAccess access) {
    if (existing && fchown(fd, existing->st_uid, existing->st_gid) != 0 && errno != EPERM)
        return false;
    if (access == FileAccess::Secret) return fchmod(fd, kSecretMode) == 0 || errno == EPERM;
    return !existing || fchmod(fd, existing->st_mode & kKeptModeBits) == 0;
}

bool fail(const std::string& path, const char* step) {
    const int error = errno;
    logger.zqError("GlobalUtility could not write %s (%s): %s", path.c_str(), step,
                   strerror(error));
    errno = error;
    return false;
}

// Removes the temp file and leaves errno as the failure set it.
bool failWithTemp(const std::string& path, const char* step, int fd, const std::string& temp) {
    const int error = errno;
    if (fd >= 0) close(fd);
    unlink(temp.c_str());
    errno = error;
    return fail(path, step);
}

// Writes `content` into a new temp file beside `path`, with the access that `access` and
// the file it replaces (`existing`, or none) give it, synced and closed: true with its name
// in `temp`; false, logged, with no temp file left.
bool stage(const std::string& path, const std::string& content, FileAccess access,
           const struct stat* existing, std::string& temp) {
    const int fd =
        createTemp(path, access == FileAccess::Secret ? kSecretMode : kSharedMode, temp);
    if (fd < 0) return fail(path, "create");
    if (!setAccess(fd, existing, access)) return failWithTemp(path, "access", fd, temp);
    if (!writeAll(fd, content)) return failWithTemp(path, "write", fd, temp);
    if (fsync(fd) != 0) return failWithTemp(path, "sync", fd, temp);
    if (close(fd) != 0) return failWithTemp(path, "close", -1, temp);
    return true;
}

}  // namespace

bool AtomicFileWriter::write(const std::string& path, const std::string& content,
                             FileAccess access) {
    if (path.empty() || path.back() == '/') {
        errno = path.empty() ? ENOENT : EISDIR;
        return fail(path, "name");
    }
    // The name itself is looked at, never what a link there names: the rename below takes
    // the place of a link, so nothing outside this folder is ever written.
    struct stat existing;
    const bool exists = lstat(path.c_str(), &existing) == 0;
    const bool replacesFile = exists && S_ISREG(existing.st_mode);
    if (exists && !replacesFile && !S_ISLNK(existing.st_mode)) {
        errno = S_ISDIR(existing.st_mode) ? EISDIR : EINVAL;
        return fail(path, "kind");
    }
    std::string temp;
    if (!stage(path, content, access, replacesFile ? &existing : nullptr, temp)) return false;
    if (rename(temp.c_str(), path.c_str()) != 0) return failWithTemp(path, "rename", -1, temp);
    AtomicFileWriter::syncFolder(folderOf(path));
    return true;
}

bool AtomicFileWriter::writeOwnSecret(const std::string& path, const std::string& content) {
    std::string temp;
    if (!stage(path, content, FileAccess::Secret, nullptr, temp)) return false;
    if (renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) != 0) {
        if (errno != EEXIST && errno != EINVAL && errno != ENOSYS)
            return failWithTemp(path, "rename", -1, temp);
        // Taken (or a file system that cannot rename without replacing): only a regular file
        // of this user may go.
        struct stat existing;
        const bool found = lstat(path.c_str(), &existing) == 0;
        if (!found && errno != ENOENT) return failWithTemp(path, "look", -1, temp);
        if (found && (!S_ISREG(existing.st_mode) || existing.st_uid != geteuid())) {
            errno = EEXIST;
            return failWithTemp(path, "another user's file or no regular file lies there", -1,
                                temp);
        }
        if (rename(temp.c_str(), path.c_str()) != 0) return failWithTemp(path, "rename", -1, temp);
    }
    AtomicFileWriter::syncFolder(folderOf(path));
    return true;
}

bool AtomicFileWriter::writeOwnName(const std::string& path, const std::string& content,
                                    FileAccess access) {
    if (write(path, content, access)) return true;
    if (errno != EISDIR && errno != EINVAL) return false;
    logger.zqWarn("GlobalUtility replaces what lies at %s, which is no regular file",
                  path.c_str());
    return PathRemover::remove(path) && write(path, content, access);
}

int AtomicFileWriter::removeStaleTemps(const std::string& folder, TempOwners owners) {
    return removeStale(folder, nullptr, owners);
}

int AtomicFileWriter::removeStaleTemps(const std::string& folder,
                                       const std::set<std::string>& targets, TempOwners owners) {
    return removeStale(folder, &targets, owners);
}

bool AtomicFileWriter::noRoom(int error) {
    return error == ENOSPC || error == EDQUOT;
}

bool AtomicFileWriter::syncFolder(const std::string& folder) {
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const bool synced = fd >= 0 && fsync(fd) == 0;
    if (!synced)
        logger.zqWarn("GlobalUtility could not sync folder %s: %s", folder.c_str(),
                      strerror(errno));
    if (fd >= 0) close(fd);
    return synced;
}
