#include "FileRoot.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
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

/// The name the kernel gives the folder open at `descriptor`, from the process's root (or,
/// without /proc, the canonical form of `named`, the name it was opened by); empty when
/// that name does not lead to it now (a folder removed, a link on the way changed).
std::string RealName(int descriptor, const std::string& named = std::string()) {
    char link[32];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", descriptor);
    std::string name(PATH_MAX, '\0');
    const ssize_t length = ::readlink(link, name.data(), name.size());
    if (length > 0 && static_cast<std::size_t>(length) < name.size()) {
        name.resize(static_cast<std::size_t>(length));
    } else {
        char* const canonical = named.empty() ? nullptr : ::realpath(named.c_str(), nullptr);
        name = canonical != nullptr ? canonical : "";
        std::free(canonical);
    }
    if (name.empty() || name.front() != '/') return std::string();
    struct stat held {};
    struct stat there {};
    if (::fstat(descriptor, &held) != 0 || ::stat(name.c_str(), &there) != 0 || held.st_dev != there.st_dev ||
        held.st_ino != there.st_ino)
        return std::string();
    return name;
}

/// Where parts that left the root lead (a ".." above it, or a link's target written from
/// the file system's root): `todo` is taken part by part, by name alone, from the root's own
/// real name (or from "/" when `fromTop`), until it comes back to the root; `todo` is then
/// what is left of it, to be walked beneath the root. False when it never comes back: it
/// leads out. Nothing outside the root is opened or looked at on the way.
bool BackBeneath(int root, bool fromTop, std::deque<std::string>& todo) {
    const std::string real = RealName(root);
    if (real.empty()) return false;
    const std::deque<std::string> home = Parts(real);
    std::deque<std::string> at = fromTop ? std::deque<std::string>() : home;
    for (bool moved = fromTop;; moved = true) {
        if (moved && at == home) return true;
        if (todo.empty()) return false;
        const std::string part = std::move(todo.front());
        todo.pop_front();
        if (part != "..") {
            at.push_back(part);
        } else if (!at.empty()) {
            at.pop_back();
        }
    }
}

/// What the part `part` of the folder open at `folder` is, as one look: the part itself is
/// opened without following it, so the folder or link it finds is the one looked at, however
/// often another program exchanges one for the other meanwhile. A folder's descriptor (to
/// be passed through only), or -1 with `target` set to what a link there holds; -1 with
/// errno set otherwise (ENOTDIR for any other file, EXDEV for an empty link).
int OpenPart(int folder, const std::string& part, std::string& target) {
    target.clear();
    const int opened = ::openat(folder, part.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (opened < 0) return -1;
    struct stat status {};
    int error = ::fstat(opened, &status) == 0 ? ENOTDIR : errno;
    if (error == ENOTDIR && S_ISDIR(status.st_mode)) return opened;
    if (error == ENOTDIR && S_ISLNK(status.st_mode)) {
        // The link the descriptor holds, read by the descriptor itself.
        target.assign(PATH_MAX, '\0');
        const ssize_t length = ::readlinkat(opened, "", target.data(), target.size());
        error = length < 0 ? errno : static_cast<std::size_t>(length) == target.size() ? ENAMETOOLONG : 0;
        target.resize(error == 0 ? static_cast<std::size_t>(length) : 0);
        if (error == 0 && target.empty()) error = EXDEV;  // an empty link leads nowhere beneath
    }
    ::close(opened);
    errno = error;
    return -1;
}

/// The folder `relative` names beneath `root`, walked one part at a time: each part is
/// opened in the folder before without following it (a folder only to be passed through,
/// as the kernel's own walk needs no more than to search one); a link is read through what
/// was opened, and its target's parts walked in its place, from the folder holding it. A
/// ".." goes back to the folder walked before; above the root, or through a link written
/// from the file system's root, the parts lead beneath the root again only by coming back
/// to it by its name (BackBeneath). The folder reached is opened for reading.
int Walk(int root, const std::string& relative) {
    std::vector<int> folders{::openat(root, ".", O_PATH | O_DIRECTORY | O_CLOEXEC)};
    if (folders.back() < 0) return -1;
    std::deque<std::string> todo = Parts(relative);
    // Back at the root, for parts that came back beneath it.
    const auto backAtRoot = [&folders] {
        while (folders.size() > 1) {
            ::close(folders.back());
            folders.pop_back();
        }
    };
    int links = 0;
    int error = 0;
    std::string target;
    while (!todo.empty() && error == 0) {
        const std::string part = std::move(todo.front());
        todo.pop_front();
        if (part == "..") {
            if (folders.size() > 1) {
                ::close(folders.back());
                folders.pop_back();
                continue;
            }
            todo.push_front(part);
            if (!BackBeneath(root, false, todo)) error = EXDEV;
            continue;
        }
        const int next = OpenPart(folders.back(), part, target);
        if (next >= 0) {
            folders.push_back(next);
            continue;
        }
        error = errno;
        if (error != 0) break;
        if (++links > kMostLinks) {
            error = ELOOP;
            break;
        }
        std::deque<std::string> parts = Parts(target);
        parts.insert(parts.end(), todo.begin(), todo.end());
        todo = std::move(parts);
        if (target.front() == '/') {
            if (BackBeneath(root, true, todo)) {
                backAtRoot();
            } else {
                error = EXDEV;
            }
        }
    }
    const int result = error == 0 ? ::openat(folders.back(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1;
    if (result < 0 && error == 0) error = errno;
    for (const int folder : folders) ::close(folder);
    if (error != 0) errno = error;
    return result;
}

/// The folder `relative` names beneath the folder open at `root` (FileRoot::OpenFolder).
int OpenFolderIn(int root, const std::string& relative) {
    if (root < 0) {
        errno = EBADF;
        return -1;
    }
    if (!g_walkOnly && !g_noOpenat2) {
        // A kernel without openat2 answers ENOSYS; a system-call filter that does not know
        // it may answer EPERM, which a folder's open has no other cause for. EXDEV is a
        // part that leaves the root: the walk follows it when it comes back beneath.
        const int folder = OpenBeneath(root, Joined(Parts(relative)));
        if (folder >= 0 || (errno != ENOSYS && errno != EPERM && errno != EXDEV)) return folder;
        if (errno == ENOSYS) g_noOpenat2 = true;
    }
    return Walk(root, relative);
}

/// Whether the folder open at `descriptor` is still in a folder (not removed).
bool StillThere(int descriptor) {
    struct stat status {};
    return descriptor >= 0 && ::fstat(descriptor, &status) == 0 && status.st_nlink > 0;
}

}  // namespace

FileRoot::Place::~Place() {
    if (_folder >= 0) ::close(_folder);
}

FileRoot::Place::Place(Place&& other) noexcept
    : _folder(other._folder), _name(std::move(other._name)), _error(other._error) {
    other._folder = -1;
}

FileRoot::Place& FileRoot::Place::operator=(Place&& other) noexcept {
    if (this == &other) return *this;
    if (_folder >= 0) ::close(_folder);
    _folder = other._folder;
    _name = std::move(other._name);
    _error = other._error;
    other._folder = -1;
    return *this;
}

FileRoot::FileRoot(const std::string& folder)
    : _path(folder), _descriptor(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {}

FileRoot::~FileRoot() {
    Close();
}

void FileRoot::Close() {
    if (_descriptor >= 0) ::close(_descriptor);
    if (_place >= 0) ::close(_place);
    _descriptor = -1;
    _place = kNoPlace;
}

FileRoot::FileRoot(FileRoot&& other) noexcept
    : _path(std::move(other._path)),
      _descriptor(other._descriptor),
      _place(other._place),
      _placeName(std::move(other._placeName)),
      _placePath(std::move(other._placePath)),
      _taken(other._taken) {
    other._descriptor = -1;
    other._place = kNoPlace;
    other._taken = Taken::kNot;
}

FileRoot& FileRoot::operator=(FileRoot&& other) noexcept {
    if (this == &other) return *this;
    Close();
    _path = std::move(other._path);
    _descriptor = other._descriptor;
    _place = other._place;
    _placeName = std::move(other._placeName);
    _placePath = std::move(other._placePath);
    _taken = other._taken;
    other._descriptor = -1;
    other._place = kNoPlace;
    other._taken = Taken::kNot;
    return *this;
}

bool FileRoot::Inside(const std::string& path) {
    if (!path.empty() && path.front() == '/') return false;
    const std::deque<std::string> parts = Parts(path);
    return std::find(parts.begin(), parts.end(), "..") == parts.end();
}

bool FileRoot::Hold(const std::string& folder) {
    const Taken taken = Inside(folder) ? Taken::kBeneath : Taken::kByName;
    if (_taken == taken && _path == folder) return Keep();
    Close();
    _path = folder;
    _placeName.clear();
    _placePath.clear();
    _taken = taken;
    Take();
    return false;
}

bool FileRoot::Keep() {
    if (StillThere(_descriptor)) return true;
    if (_descriptor >= 0) ::close(_descriptor);
    _descriptor = -1;
    Take();
    return false;
}

void FileRoot::Take() {
    constexpr int kFolder = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
    if (_taken == Taken::kBeneath) {
        // The way to it beneath the working directory, and its own name never a link.
        const FileRoot here(".");
        if (Parts(_path).empty()) {
            _descriptor = here.IsOpen() ? ::openat(here.Descriptor(), ".", kFolder) : -1;
            return;
        }
        const Place place = here.Locate(_path);
        _descriptor = place.IsOpen() ? ::openat(place.Folder(), place.Name().c_str(), kFolder | O_NOFOLLOW) : -1;
        return;
    }
    if (_placeName.empty()) {
        TakeByName();
        return;
    }
    if (!StillThere(_place)) {
        // The folder that held it was removed too: the one made again under its name.
        const int place = ::open(_placePath.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (place < 0) return;
        ::close(_place);
        _place = place;
    }
    _descriptor = ::openat(_place, _placeName.c_str(), kFolder | O_NOFOLLOW);
}

void FileRoot::TakeByName() {
    _descriptor = ::open(_path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (_descriptor < 0) return;
    // Its place: the folder that holds it, and its own name there, both as they are now,
    // whatever link the operator's name led through.
    const int parent = ::openat(_descriptor, "..", O_PATH | O_DIRECTORY | O_CLOEXEC);
    const std::string real = RealName(_descriptor, _path);
    const std::string name = real.substr(real.rfind('/') + 1);
    const std::string parentPath = parent >= 0 ? RealName(parent, real.substr(0, real.rfind('/') + 1)) : "";
    struct stat held {};
    struct stat there {};
    if (parent >= 0 && !name.empty() && !parentPath.empty() && ::fstat(_descriptor, &held) == 0 &&
        ::fstatat(parent, name.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0 && held.st_dev == there.st_dev &&
        held.st_ino == there.st_ino) {
        if (_place >= 0) ::close(_place);
        _place = parent;
        _placeName = name;
        _placePath = parentPath;
    } else if (parent >= 0) {
        ::close(parent);
    }
}

int FileRoot::OpenFolder(const std::string& relative) const {
    return OpenFolderIn(_descriptor, relative);
}

FileRoot::Place FileRoot::Locate(const std::string& relative) const {
    std::deque<std::string> parts = Parts(relative);
    Place place;
    if (parts.empty() || parts.back() == "..") {
        place._error = errno = EISDIR;
        return place;
    }
    std::string name = std::move(parts.back());
    parts.pop_back();
    place._folder = OpenFolder(Joined(parts));
    if (place._folder >= 0) {
        place._name = std::move(name);
    } else {
        place._error = errno;
    }
    return place;
}

FileRoot::Place FileRoot::LocateTarget(const std::string& relative) const {
    std::deque<std::string> parts = Parts(relative);
    Place place = Locate(Joined(parts));
    for (int links = 0; place.IsOpen(); ++links) {
        // A link at its name is walked as one on the way is: its target's parts in its
        // place, from the folder that holds it, or back beneath from the file system's root.
        std::string target(PATH_MAX, '\0');
        const ssize_t length = ::readlinkat(place.Folder(), place.Name().c_str(), target.data(), target.size());
        if (length <= 0) return place;  // no link there: the place is its own
        Place refused;
        if (static_cast<std::size_t>(length) == target.size()) {
            refused._error = errno = ENAMETOOLONG;
            return refused;
        }
        if (links == kMostLinks) {
            refused._error = errno = ELOOP;
            return refused;
        }
        target.resize(static_cast<std::size_t>(length));
        std::deque<std::string> led = Parts(target);
        parts.pop_back();
        if (target.front() == '/') {
            if (!BackBeneath(_descriptor, true, led)) {
                refused._error = errno = EXDEV;
                return refused;
            }
            parts.clear();
        }
        parts.insert(parts.end(), led.begin(), led.end());
        place = Locate(Joined(parts));
    }
    return place;
}

int FileRoot::OpenFile(const std::string& relative, int flags, mode_t mode) const {
    const Place place = Locate(relative);
    return place.IsOpen() ? RegularFile::OpenAt(place.Folder(), place.Name(), flags, mode) : -1;
}

int FileRoot::OpenOwn(const std::string& path) {
    if (!Inside(path)) {
        // Looked at before it is opened, as RegularFile::OpenAt looks, and again after.
        struct stat status {};
        if (::stat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode)) {
            errno = EINVAL;
            return -1;
        }
        const int file = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (file >= 0 && (::fstat(file, &status) != 0 || !S_ISREG(status.st_mode))) {
            ::close(file);
            errno = EINVAL;
            return -1;
        }
        return file;
    }
    const Place place = FileRoot(".").LocateTarget(path);
    return place.IsOpen() ? RegularFile::OpenAt(place.Folder(), place.Name(), O_RDONLY) : -1;
}

bool FileRoot::Remove(const std::string& relative) const {
    const Place place = Locate(relative);
    return place.IsOpen() && ::unlinkat(place.Folder(), place.Name().c_str(), 0) == 0;
}

void FileRoot::WalkOnly(bool walk) {
    g_walkOnly = walk;
}
