#include "FileReplacement.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <utility>

#include "FileRoot.h"

namespace FileReplacement {

namespace {

/// How deep below its folder a sweep looks: each level holds a descriptor meanwhile.
constexpr int kSweepDepth = 64;

/// The folder holding `path`'s last part, opened by its name.
FileRoot FolderOf(const std::string& path) {
    const std::filesystem::path parent = std::filesystem::path(path).parent_path();
    return FileRoot(parent.empty() ? std::string(".") : parent.string());
}

/// Sweep's work in the folder open at `descriptor` (which it closes), named `path`, at
/// `depth` below the folder swept.
void SweepFolder(int descriptor, const std::string& path, const std::string& prefix,
                 const std::function<void(const std::string& path)>& removed, int depth) {
    if (descriptor < 0) return;
    DIR* const folder = ::fdopendir(descriptor);
    if (folder == nullptr) {
        ::close(descriptor);
        return;
    }
    while (const dirent* entry = ::readdir(folder)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        struct stat status {};
        if (::fstatat(descriptor, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) continue;
        const std::string entryPath = path + "/" + name;
        if (S_ISDIR(status.st_mode)) {
            if (depth < kSweepDepth) {
                const int below = ::openat(descriptor, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
                SweepFolder(below, entryPath, prefix, removed, depth + 1);
            }
            continue;
        }
        if (name.rfind(prefix, 0) == 0 && ::unlinkat(descriptor, name.c_str(), 0) == 0) removed(entryPath);
    }
    ::closedir(folder);
}

/// Whether `name`, in the folder open at `folder`, is the file open at `file` (not a link
/// to it).
bool IsFile(int folder, const char* name, int file) {
    struct stat open {};
    struct stat there {};
    return ::fstat(file, &open) == 0 && ::fstatat(folder, name, &there, AT_SYMLINK_NOFOLLOW) == 0 &&
           open.st_dev == there.st_dev && open.st_ino == there.st_ino;
}

}  // namespace

NewFile::NewFile(int folder, std::string name)
    : _folder(::fcntl(folder, F_DUPFD_CLOEXEC, 0)), _name(std::move(name)) {
    // O_EXCL never follows a link, and nothing that was there is opened.
    if (_folder >= 0 && !_name.empty())
        _descriptor = ::openat(_folder, _name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    struct stat status {};
    if (_descriptor >= 0 && ::fstat(_descriptor, &status) != 0) {
        // Made, yet not known as made: it is no file of this one's.
        ::close(_descriptor);
        _descriptor = -1;
        Unlink();
    }
    if (_descriptor < 0) {
        // Whatever is there is no file of this one's: it is never removed for it.
        const int error = _folder >= 0 ? errno : EBADF;
        _name.clear();
        errno = error;
        return;
    }
    _device = status.st_dev;
    _inode = status.st_ino;
}

NewFile::NewFile(const std::string& path)
    : NewFile(FolderOf(path).Descriptor(), std::filesystem::path(path).filename().string()) {}

NewFile::~NewFile() {
    CloseDescriptor();
    Unlink();
    if (_folder >= 0) ::close(_folder);
}

NewFile::NewFile(NewFile&& other) noexcept
    : _folder(other._folder),
      _name(std::move(other._name)),
      _descriptor(other._descriptor),
      _failed(other._failed),
      _synced(other._synced),
      _device(other._device),
      _inode(other._inode) {
    other._folder = -1;
    other._name.clear();
    other._descriptor = -1;
}

NewFile& NewFile::operator=(NewFile&& other) noexcept {
    if (this == &other) return *this;
    CloseDescriptor();
    Unlink();
    if (_folder >= 0) ::close(_folder);
    _folder = other._folder;
    _name = std::move(other._name);
    _descriptor = other._descriptor;
    _failed = other._failed;
    _synced = other._synced;
    _device = other._device;
    _inode = other._inode;
    other._folder = -1;
    other._name.clear();
    other._descriptor = -1;
    return *this;
}

void NewFile::Unlink() {
    if (!_name.empty()) ::unlinkat(_folder, _name.c_str(), 0);
}

bool NewFile::CloseDescriptor() {
    if (_descriptor < 0) return true;
    const bool closed = ::close(_descriptor) == 0;
    _descriptor = -1;
    return closed;
}

bool NewFile::SetMode(mode_t mode) {
    return _descriptor >= 0 && ::fchmod(_descriptor, mode) == 0;
}

bool NewFile::Write(const void* bytes, std::size_t size) {
    if (!IsOpen()) return false;
    const auto* at = static_cast<const unsigned char*>(bytes);
    while (size > 0) {
        const ssize_t written = ::write(_descriptor, at, size);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            _failed = true;
            return false;
        }
        at += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

bool NewFile::Sync() {
    if (!IsOpen()) return false;
    _synced = ::fsync(_descriptor) == 0 && !_failed;
    if (!_synced) CloseDescriptor();
    return _synced;
}

bool NewFile::Names(const std::string& name) const {
    struct stat status {};
    return ::fstatat(_folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 && status.st_dev == _device &&
           status.st_ino == _inode;
}

bool NewFile::Replace(const std::string& target) {
    if (!_synced || _name.empty() || !Names(_name)) return false;
    const char* const name = _name.c_str();
    const char* const into = target.c_str();
    // Another program may swap the name for a link of its own between a look at the name
    // and a rename, so the name is exchanged with the target's and what took the target's
    // place is looked at afterwards: when it is not this file, the target gets its own file
    // back. Without a target there is nothing to exchange with, and what took its name is
    // given back the name it came from. The program may swap the name again meanwhile (the
    // target's file under it then): what that gives the target is not left in its place.
    // What the target holds is kept open until then, so that no file made meanwhile takes
    // its number on the disk and passes for it.
    const int held = ::openat(_folder, into, O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (::renameat2(_folder, name, _folder, into, RENAME_EXCHANGE) == 0) {
        // The file it replaced now has the new file's name; a folder keeps it and its place.
        const bool replaced = Names(target) && ::unlinkat(_folder, name, 0) == 0;
        if (replaced) {
            _name.clear();
        } else {
            ::renameat2(_folder, name, _folder, into, RENAME_EXCHANGE);
            if (held >= 0 && !IsFile(_folder, into, held)) ::unlinkat(_folder, into, 0);
        }
        if (held >= 0) ::close(held);
        return replaced;
    }
    const int error = errno;
    if (held >= 0) ::close(held);
    if (error == ENOENT) {
        if (::renameat2(_folder, name, _folder, into, RENAME_NOREPLACE) != 0) return false;
        if (Names(target)) {
            _name.clear();
            return true;
        }
        if (::renameat2(_folder, into, _folder, name, RENAME_NOREPLACE) != 0) ::unlinkat(_folder, into, 0);
        return false;
    }
    // A file system that exchanges no names (FAT) renames after the look.
    if (error != EINVAL || ::renameat(_folder, name, _folder, into) != 0) return false;
    _name.clear();
    return true;
}

void Sweep(const std::string& folder, const std::string& prefix,
           const std::function<void(const std::string& path)>& removed) {
    Sweep(FileRoot(folder), "", prefix, removed);
}

void Sweep(const FileRoot& root, const std::string& relative, const std::string& prefix,
           const std::function<void(const std::string& path)>& removed) {
    SweepFolder(root.OpenFolder(relative), relative.empty() ? root.Path() : relative, prefix, removed, 0);
}

}  // namespace FileReplacement
