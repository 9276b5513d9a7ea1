#include "FileReplacement.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <utility>

namespace FileReplacement {

NewFile::NewFile(std::string path) : _path(std::move(path)) {
    // O_EXCL never follows a link, and nothing that was there is opened.
    _descriptor = ::open(_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    struct stat status {};
    if (_descriptor >= 0 && ::fstat(_descriptor, &status) != 0) {
        // Made, yet not known as made: it is no file of this one's.
        ::close(_descriptor);
        _descriptor = -1;
        ::unlink(_path.c_str());
    }
    if (_descriptor < 0) {
        // Whatever is there is no file of this one's: it is never removed for it.
        _path.clear();
        return;
    }
    _device = status.st_dev;
    _inode = status.st_ino;
}

NewFile::~NewFile() {
    CloseDescriptor();
    if (!_path.empty()) ::unlink(_path.c_str());
}

NewFile::NewFile(NewFile&& other) noexcept
    : _path(std::move(other._path)),
      _descriptor(other._descriptor),
      _failed(other._failed),
      _synced(other._synced),
      _device(other._device),
      _inode(other._inode) {
    other._path.clear();
    other._descriptor = -1;
}

NewFile& NewFile::operator=(NewFile&& other) noexcept {
    if (this == &other) return *this;
    CloseDescriptor();
    if (!_path.empty()) ::unlink(_path.c_str());
    _path = std::move(other._path);
    _descriptor = other._descriptor;
    _failed = other._failed;
    _synced = other._synced;
    _device = other._device;
    _inode = other._inode;
    other._path.clear();
    other._descriptor = -1;
    return *this;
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
    if (_descriptor < 0) return false;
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
    if (_descriptor < 0) return false;
    const bool synced = ::fsync(_descriptor) == 0;
    const bool closed = CloseDescriptor();
    _synced = synced && closed && !_failed;
    return _synced;
}

bool NewFile::Names(const std::string& path) const {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0 && status.st_dev == _device && status.st_ino == _inode;
}

bool NewFile::Replace(const std::string& target) {
    if (!_synced || _path.empty() || !Names(_path)) return false;
    // Another program may swap the name for a link of its own between a look at the name
    // and a rename, so the name is exchanged with the target's and what took the target's
    // place is looked at afterwards: when it is not this file, the target gets its own file
    // back. Without a target there is nothing to exchange with, and what took its name is
    // given back the name it came from.
    if (::renameat2(AT_FDCWD, _path.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE) == 0) {
        // The file it replaced now has the new file's name; a folder keeps it and its place.
        if (Names(target) && ::unlink(_path.c_str()) == 0) {
            _path.clear();
            return true;
        }
        ::renameat2(AT_FDCWD, _path.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE);
        return false;
    }
    if (errno == ENOENT) {
        if (::renameat2(AT_FDCWD, _path.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) != 0) return false;
        if (Names(target)) {
            _path.clear();
            return true;
        }
        ::renameat2(AT_FDCWD, target.c_str(), AT_FDCWD, _path.c_str(), RENAME_NOREPLACE);
        return false;
    }
    // A file system that exchanges no names (FAT) renames after the look.
    if (errno != EINVAL || ::rename(_path.c_str(), target.c_str()) != 0) return false;
    _path.clear();
    return true;
}

void Sweep(const std::string& folder, const std::string& prefix,
           const std::function<void(const std::string& path)>& removed) {
    namespace fs = std::filesystem;
    std::error_code error;
    fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, error);
    for (const fs::recursive_directory_iterator end; !error && it != end; it.increment(error)) {
        if (it->path().filename().string().rfind(prefix, 0) != 0) continue;
        std::error_code kind;
        if (it->symlink_status(kind).type() == fs::file_type::directory) continue;
        if (::unlink(it->path().c_str()) == 0) removed(it->path().string());
    }
}

}  // namespace FileReplacement
