#include "TreeMeasure.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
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
    const int descriptor = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (descriptor < 0 || ::fstat(descriptor, &top) != 0) {
        if (descriptor >= 0) ::close(descriptor);
        End(false);
        return;
    }
    _device = top.st_dev;
    _root = top.st_ino;
    _blocks.resize(kOpenFolders * kBlockBytes / sizeof(std::uint64_t));
    _free.reserve(kOpenFolders);
    for (std::size_t block = 0; block < kOpenFolders; ++block)
        _free.push_back(_blocks.data() + block * kBlockBytes / sizeof(std::uint64_t));
    _open.reserve(kOpenFolders);
    Open(descriptor, 0);
}

TreeMeasure::~TreeMeasure() {
    for (const Folder& folder : _open) ::close(folder.descriptor);
}

bool TreeMeasure::Step(std::size_t entries) {
    for (std::size_t read = 0; !_ended && read < entries;) {
        Folder& folder = _open.back();
        if (folder.at == folder.filled) {
            const long got = ::syscall(SYS_getdents64, folder.descriptor, folder.block, kBlockBytes);
            if (got > 0) {
                folder.filled = static_cast<std::size_t>(got);
                folder.at = 0;
            } else if (got < 0 || _seeking) {
                // Found again without the folder left in it: it was moved meanwhile.
                End(false);
            } else {
                Ascend();
            }
            continue;
        }
        const char* const record = reinterpret_cast<const char*>(folder.block) + folder.at;
        const auto* const entry = reinterpret_cast<const dirent64*>(record);
        folder.at += entry->d_reclen;
        if (IsDots(entry->d_name)) continue;
        ++read;
        ++_entries;
        struct stat status {};
        if (::fstatat(folder.descriptor, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0) continue;  // gone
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
    const int descriptor = ::openat(_open.back().descriptor, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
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
    const std::size_t depth = _open.back().depth + 1;
    // The shallowest but the root goes: it is found again on the way back up.
    if (_open.size() == kOpenFolders) Close(1);
    Open(descriptor, depth);
}

void TreeMeasure::Ascend() {
    const Folder done = _open.back();
    if (_open.size() == 1) {
        End(true);
        return;
    }
    if (_open[_open.size() - 2].depth + 1 == done.depth) {
        Close(_open.size() - 1);
        return;
    }
    // The folder above was closed on the way down: the one that holds the folder done now.
    struct stat left {};
    const int above =
        ::fstat(done.descriptor, &left) == 0 ? ::openat(done.descriptor, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1;
    Close(_open.size() - 1);
    struct stat status {};
    struct stat up {};
    if (above < 0 || ::fstat(above, &status) != 0 || status.st_dev != _device ||
        (done.depth == 2 && (::fstatat(above, "..", &up, 0) != 0 || up.st_dev != _device || up.st_ino != _root))) {
        if (above >= 0) ::close(above);
        End(false);
        return;
    }
    Open(above, done.depth - 1);
    _seeking = true;
    _left = left.st_ino;
}

void TreeMeasure::Open(int descriptor, std::size_t depth) {
    _open.push_back(Folder{descriptor, depth, _free.back(), 0, 0});
    _free.pop_back();
}

void TreeMeasure::Close(std::size_t index) {
    ::close(_open[index].descriptor);
    _free.push_back(_open[index].block);
    _open.erase(_open.begin() + static_cast<std::ptrdiff_t>(index));
}

void TreeMeasure::End(bool whole) {
    for (const Folder& folder : _open) ::close(folder.descriptor);
    _open.clear();
    _ended = true;
    _whole = whole;
}
