#include "FileRoot.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <deque>
#include <vector>

#include "RegularFile.h"

namespace {

/// How many links one path may lead through, as the kernel's own bound.
constexpr int kMostLinks = 40;
/// How many times an openat2 cut short is tried.
constexpr int kMostTries = 8;

std::atomic<bool> g_walkOnly{false};
/// Set once openat2 is known to be missing.
std::atomic<bool> g_noOpenat2{false};

/// The parts of `path`, empty and "." parts left out.
std::deque<std::string> Parts(const std::string& path) {
    std::deque<std::string> parts;
    for (std::size_t start = 0; start <= path.size();) {
        std::size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        std::string part = path.substr(start, end - start);
        if (!part.empty() && part != ".") parts.push_back(std::move(part));
        start = end + 1;
    }
    return parts;
}

std::string Joined(const std::deque<std::string>& parts) {
    std::string path = ".";
    for (const std::string& part : parts) path += "/" + part;
    return path;
}

/// The folder `relative` names beneath `root` by openat2; -1 with errno ENOSYS where the
/// kernel has none.
int OpenBeneath(int root, const std::string& relative) {
    struct open_how how {};
    how.flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    // A rename elsewhere in the tree while ".." was resolved is answered EAGAIN: tried
    // again, a few times.
    long opened = -1;
    for (int tries = 0; tries < kMostTries; ++tries) {
        opened = ::syscall(SYS_openat2, root, relative.c_str(), &how, sizeof how);
        if (opened >= 0 || (errno != EINTR && errno != EAGAIN)) break;
    }
    return static_cast<int>(opened);
}

/// The folder `relative` names beneath `root`, walked one part at a time: each folder is
/// opened in the one before without following a link (only to be passed through, as the
/// kernel's own walk needs no more than to search a folder); a link is read, and its
/// target's parts walked in its place, from the folder holding it. A ".." goes back to the
/// folder walked before, never above the root; an absolute target leads out. The folder
/// reached is opened for reading.
int Walk(int root, const std::string& relative) {
    std::vector<int> folders{::openat(root, ".", O_PATH | O_DIRECTORY | O_CLOEXEC)};
    if (folders.back() < 0) return -1;
    std::deque<std::string> todo = Parts(relative);
    int links = 0;
    int error = 0;
    while (!todo.empty() && error == 0) {
        const std::string part = std::move(todo.front());
        todo.pop_front();
        if (part == "..") {
            if (folders.size() == 1) {
                error = EXDEV;
                break;
            }
            ::close(folders.back());
            folders.pop_back();
            continue;
        }
        const int next = ::openat(folders.back(), part.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next >= 0) {
            folders.push_back(next);
            continue;
        }
        error = errno;
        if (error != ELOOP && error != ENOTDIR) break;
        std::string target(PATH_MAX, '\0');
        const ssize_t length = ::readlinkat(folders.back(), part.c_str(), target.data(), target.size());
        if (length < 0) break;  // no link: the open's own error stands
        if (static_cast<std::size_t>(length) == target.size()) {
            error = ENAMETOOLONG;
        } else if (++links > kMostLinks) {
            error = ELOOP;
        } else if (length == 0 || target.front() == '/') {
            error = EXDEV;
        } else {
            target.resize(static_cast<std::size_t>(length));
            const std::deque<std::string> parts = Parts(target);
            todo.insert(todo.begin(), parts.begin(), parts.end());
            error = 0;
        }
    }
    const int result = error == 0 ? ::openat(folders.back(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1;
    if (result < 0 && error == 0) error = errno;
    for (const int folder : folders) ::close(folder);
    if (error != 0) errno = error;
    return result;
}

}  // namespace

FileRoot::Place::~Place() {
    if (_folder >= 0) ::close(_folder);
}

FileRoot::Place::Place(Place&& other) noexcept : _folder(other._folder), _name(std::move(other._name)) {
    other._folder = -1;
}

FileRoot::Place& FileRoot::Place::operator=(Place&& other) noexcept {
    if (this == &other) return *this;
    if (_folder >= 0) ::close(_folder);
    _folder = other._folder;
    _name = std::move(other._name);
    other._folder = -1;
    return *this;
}

FileRoot::FileRoot(const std::string& folder)
    : _path(folder), _descriptor(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {}

FileRoot::~FileRoot() {
    if (_descriptor >= 0) ::close(_descriptor);
}

FileRoot::FileRoot(FileRoot&& other) noexcept : _path(std::move(other._path)), _descriptor(other._descriptor) {
    other._descriptor = -1;
}

FileRoot& FileRoot::operator=(FileRoot&& other) noexcept {
    if (this == &other) return *this;
    if (_descriptor >= 0) ::close(_descriptor);
    _path = std::move(other._path);
    _descriptor = other._descriptor;
    other._descriptor = -1;
    return *this;
}

bool FileRoot::Hold(const std::string& folder) {
    // A folder removed keeps no link: nothing can be made in it any more.
    struct stat status {};
    if (_descriptor >= 0 && _path == folder && ::fstat(_descriptor, &status) == 0 && status.st_nlink > 0) return true;
    *this = FileRoot(folder);
    return false;
}

int FileRoot::OpenFolder(const std::string& relative) const {
    if (_descriptor < 0) {
        errno = EBADF;
        return -1;
    }
    if (!g_walkOnly && !g_noOpenat2) {
        // A kernel without openat2 answers ENOSYS; a system-call filter that does not know
        // it may answer EPERM, which a folder's open has no other cause for.
        const int folder = OpenBeneath(_descriptor, Joined(Parts(relative)));
        if (folder >= 0 || (errno != ENOSYS && errno != EPERM)) return folder;
        if (errno == ENOSYS) g_noOpenat2 = true;
    }
    return Walk(_descriptor, relative);
}

FileRoot::Place FileRoot::Locate(const std::string& relative) const {
    std::deque<std::string> parts = Parts(relative);
    Place place;
    if (parts.empty() || parts.back() == "..") {
        errno = EISDIR;
        return place;
    }
    std::string name = std::move(parts.back());
    parts.pop_back();
    place._folder = OpenFolder(Joined(parts));
    if (place._folder >= 0) place._name = std::move(name);
    return place;
}

int FileRoot::OpenFile(const std::string& relative, int flags, mode_t mode) const {
    const Place place = Locate(relative);
    return place.IsOpen() ? RegularFile::OpenAt(place.Folder(), place.Name(), flags, mode) : -1;
}

bool FileRoot::Remove(const std::string& relative) const {
    const Place place = Locate(relative);
    return place.IsOpen() && ::unlinkat(place.Folder(), place.Name().c_str(), 0) == 0;
}

void FileRoot::WalkOnly(bool walk) {
    g_walkOnly = walk;
}
