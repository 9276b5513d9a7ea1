#include "TreeMeasure.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

/// What `status`'s entry takes.
std::uintmax_t Takes(const struct stat& status) {
    return std::max(static_cast<std::uintmax_t>(status.st_blocks) * 512, TreeMeasure::kEntryBytes);
}

bool IsDots(const char* name) {
    return std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0;
}

/// `descriptor`, a folder, to be read; null (the descriptor closed) when it cannot be.
DIR* Stream(int descriptor) {
    DIR* const stream = descriptor >= 0 ? ::fdopendir(descriptor) : nullptr;
    if (stream == nullptr && descriptor >= 0) ::close(descriptor);
    return stream;
}

}  // namespace

TreeMeasure::TreeMeasure(const std::string& root) {
    struct stat top {};
    if (root.empty() || ::lstat(root.c_str(), &top) != 0) {
        _ended = true;
        return;
    }
    _bytes = Takes(top);
    _entries = 1;
    if (!S_ISDIR(top.st_mode)) {
        _ended = true;
        return;
    }
    DIR* const stream = Stream(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (stream == nullptr || ::fstat(::dirfd(stream), &top) != 0) {
        if (stream != nullptr) ::closedir(stream);
        End(false);
        return;
    }
    _device = top.st_dev;
    _root = top.st_ino;
    _open.push_back(Folder{stream, 0});
}

TreeMeasure::~TreeMeasure() {
    for (const Folder& folder : _open) ::closedir(folder.stream);
}

bool TreeMeasure::Step(std::size_t entries) {
    for (std::size_t read = 0; !_ended && read < entries;) {
        DIR* const stream = _open.back().stream;
        errno = 0;
        const dirent* const entry = ::readdir(stream);
        if (entry == nullptr) {
            // Found again without the folder left in it: it was moved meanwhile.
            if (errno != 0 || _seeking) {
                End(false);
            } else {
                Ascend();
            }
            continue;
        }
        if (IsDots(entry->d_name)) continue;
        ++read;
        ++_entries;
        struct stat status {};
        if (::fstatat(::dirfd(stream), entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0) continue;  // gone
        if (_seeking) {
            // Read before: the entries up to the folder left, and that folder, count no more.
            _seeking = !(S_ISDIR(status.st_mode) && status.st_dev == _device && status.st_ino == _left);
            continue;
        }
        if (status.st_dev != _device) continue;  // another file system, mounted here
        _bytes += Takes(status);
        if (S_ISDIR(status.st_mode)) Descend(entry->d_name);
    }
    return _ended;
}

void TreeMeasure::Descend(const char* name) {
    const Folder above = _open.back();
    const int descriptor = ::openat(::dirfd(above.stream), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (descriptor < 0) {
        // Gone, or swapped for a link, since it was looked at; or not for this program to
        // read: what it holds is not counted, as a folder of another file system's.
        if (errno != ENOENT && errno != ENOTDIR && errno != ELOOP && errno != EACCES) End(false);
        return;
    }
    struct stat status {};
    if (::fstat(descriptor, &status) != 0 || status.st_dev != _device) {
        ::close(descriptor);
        return;
    }
    DIR* const stream = Stream(descriptor);
    if (stream == nullptr) {
        End(false);
        return;
    }
    _open.push_back(Folder{stream, above.depth + 1});
    if (_open.size() > kOpenFolders) {
        // The shallowest but the root goes: it is found again on the way back up.
        ::closedir(_open[1].stream);
        _open.erase(_open.begin() + 1);
    }
}

void TreeMeasure::Ascend() {
    const Folder done = _open.back();
    _open.pop_back();
    if (_open.empty()) {
        ::closedir(done.stream);
        End(true);
        return;
    }
    if (_open.back().depth + 1 == done.depth) {
        ::closedir(done.stream);
        return;
    }
    // The folder above was closed on the way down: the one that holds the folder done now.
    struct stat left {};
    const int below = ::dirfd(done.stream);
    const int above = ::fstat(below, &left) == 0 ? ::openat(below, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1;
    ::closedir(done.stream);
    struct stat status {};
    struct stat up {};
    const bool under = above >= 0 && ::fstat(above, &status) == 0 && status.st_dev == _device &&
                       (done.depth > 2 ||
                        (::fstatat(above, "..", &up, 0) == 0 && up.st_dev == _device && up.st_ino == _root));
    DIR* const stream = under ? Stream(above) : nullptr;
    if (stream == nullptr) {
        if (above >= 0 && !under) ::close(above);
        End(false);
        return;
    }
    _open.push_back(Folder{stream, done.depth - 1});
    _seeking = true;
    _left = left.st_ino;
}

void TreeMeasure::End(bool whole) {
    for (const Folder& folder : _open) ::closedir(folder.stream);
    _open.clear();
    _ended = true;
    _whole = whole;
}
