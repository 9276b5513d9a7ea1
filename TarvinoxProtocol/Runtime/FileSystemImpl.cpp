#include "FileSystemImpl.h"

#include "FileReplacement.h"
#include "RegularFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <system_error>

namespace Tarvinox {

namespace fs = std::filesystem;

namespace {

/// The names of the files puts write before they take their target's place, each with a
/// number of its own: no peer can give, see or remove them, as no peer path holds a
/// control character (Resolve).
const char* const kPutTemporary = ".\x01put";
/// How many names NewTemporary tries before it gives up.
constexpr int kTemporaryTries = 8;

/// A file opened for a peer to read: the descriptor RegularFile opened it with.
struct ReadFile {
    int descriptor;
};

ReadFile* Reading(IFileSystem::FileHandle file) {
    return static_cast<ReadFile*>(file);
}

const char* Word(bool flag) {
    return flag ? "true" : "false";
}

bool IsControl(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7F;
}

/// True when some prefix of `path` is a symbolic link that leads nowhere: its target
/// could be made later, outside the root.
bool HasDanglingLink(const fs::path& path) {
    fs::path prefix;
    for (const fs::path& part : path) {
        prefix /= part;
        std::error_code error;
        if (!fs::is_symlink(fs::symlink_status(prefix, error))) continue;
        if (!fs::exists(fs::status(prefix, error))) return true;
    }
    return false;
}

}  // namespace

FileSystemImpl::FileSystemImpl() : _files(".") {
    _log = &g_Log;
    std::error_code error;
    fs::path root = fs::current_path(error);
    if (!error) root = fs::canonical(root, error);
    _root = error || !_files.IsOpen() ? std::string() : root.string();
}

std::optional<std::string> FileSystemImpl::Relative(const std::string& peerPath) const {
    if (_root.empty()) return std::nullopt;
    if (std::any_of(peerPath.begin(), peerPath.end(), IsControl)) return std::nullopt;
    const std::size_t start = peerPath.find_first_not_of('/');
    const std::string relative = start == std::string::npos ? std::string() : peerPath.substr(start);
    for (const fs::path& part : fs::path(relative)) {
        if (part == "..") return std::nullopt;
    }
    return relative;
}

std::optional<std::string> FileSystemImpl::Resolve(const std::string& peerPath) const {
    const std::optional<std::string> relative = Relative(peerPath);
    if (!relative) return std::nullopt;
    const fs::path joined = fs::path(_root) / *relative;
    if (HasDanglingLink(joined)) return std::nullopt;
    std::error_code error;
    const fs::path canonical = fs::weakly_canonical(joined, error);
    if (error) return std::nullopt;
    std::string resolved = canonical.string();
    if (resolved.size() > 1 && resolved.back() == '/') resolved.pop_back();
    if (!IsUnderRoot(resolved)) return std::nullopt;
    return resolved;
}

std::string FileSystemImpl::FromRoot(const std::string& resolved) const {
    return resolved.size() > _root.size() ? resolved.substr(_root.size()) : std::string();
}

bool FileSystemImpl::IsUnderRoot(const std::string& path) const {
    if (_root == "/") return !path.empty() && path[0] == '/';
    return path == _root || (path.size() > _root.size() && path.compare(0, _root.size(), _root) == 0 &&
                             path[_root.size()] == '/');
}

IFileSystem::FileHandle FileSystemImpl::Create(const char* path, bool) {
    if (path == nullptr) return kNoFile;
    const std::optional<std::string> resolved = Resolve(path);
    if (!resolved) return kNoFile;
    // Its folder is held from here on: whatever another program swaps in on the way to it
    // later, the new file is made, and renamed into place, in this one, beneath the root.
    const FileRoot::Place place = _files.Locate(FromRoot(*resolved));
    if (!place.IsOpen()) return kNoFile;
    struct stat old {};
    const bool replaces = ::fstatat(place.Folder(), place.Name().c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0;
    if (replaces && !S_ISREG(old.st_mode)) return kNoFile;
    // A file the device may not write is not replaced either.
    if (replaces && ::faccessat(place.Folder(), place.Name().c_str(), W_OK, 0) != 0) return kNoFile;
    std::unique_ptr<FileReplacement::NewFile> file = NewTemporary(place.Folder());
    if (!file) return kNoFile;
    // The file it replaces keeps its mode.
    if (replaces) file->SetMode(old.st_mode & 07777);
    // Its room is asked for as it is written, a step ahead (see the class), never beyond
    // what it announced: the rest is not held from others meanwhile.
    const std::uintmax_t most = _announcedPath == *resolved ? _announcedSize : DiskRoom::kAnyLength;
    _announcedPath.clear();
    DiskRoom::Pledge room = DiskRoom::Device().Open(*resolved, most);
    FileHandle handle = file.get();
    _writes.emplace(handle, Written{*resolved, place.Name(), std::move(file), std::move(room)});
    return handle;
}

std::unique_ptr<FileReplacement::NewFile> FileSystemImpl::NewTemporary(int folder) {
    // A name left by another program on the same folder is passed over.
    for (int tries = 0; tries < kTemporaryTries; ++tries) {
        auto file =
            std::make_unique<FileReplacement::NewFile>(folder, kPutTemporary + std::to_string(++_temporaries));
        if (file->IsOpen()) return file;
        if (errno != EEXIST) return nullptr;
    }
    return nullptr;
}

IFileSystem::FileHandle FileSystemImpl::Open(const char* path) {
    if (path == nullptr) return kNoFile;
    const std::optional<std::string> resolved = Resolve(path);
    if (!resolved) return kNoFile;
    // Only a regular file, looked at as it is opened, every part of its path beneath the
    // root: a link or a FIFO another program puts at the name after Resolve, or a link it
    // puts in place of a folder on the way, is neither followed nor waited on.
    const int descriptor = _files.OpenFile(FromRoot(*resolved), O_RDONLY);
    if (descriptor < 0) return kNoFile;
    return new ReadFile{descriptor};
}

bool FileSystemImpl::Close(FileHandle file) {
    if (file == nullptr || file == kNoFile) return false;
    const auto written = _writes.find(file);
    if (written != _writes.end()) {
        // Not whole: its file goes with it, and the one it would replace stays as it was.
        _writes.erase(written);
        return true;
    }
    const std::unique_ptr<ReadFile> reading(Reading(file));
    return ::close(reading->descriptor) == 0;
}

bool FileSystemImpl::CloseWhole(FileHandle file) {
    const auto written = _writes.find(file);
    if (written == _writes.end()) return Close(file);
    const Written write = std::move(written->second);
    _writes.erase(written);
    // A write that failed before counts here: the file is not whole.
    return write.file->Sync() && write.file->Replace(write.name);
}

bool FileSystemImpl::Delete(const char* path) {
    if (path == nullptr) return false;
    const std::optional<std::string> resolved = Resolve(path);
    // Files only: a folder, even an empty one, stays.
    const bool removed = resolved && _files.Remove(FromRoot(*resolved));
    const int error = resolved ? errno : EACCES;
    if (removed) {
        TarvinoxLog::WriteAtLevelWithArg(_log, TarvinoxLog::kInfo, "File Deletion successful", TarvinoxLog::PeerText(path));
        return true;
    }
    TarvinoxLog::WriteAtLevelWithArg(_log, TarvinoxLog::kInfo, "File Deletion failed", TarvinoxLog::PeerText(path));
    TarvinoxLog::WriteAtLevelWithArg(_log, TarvinoxLog::kInfo, "Error is", std::string(std::strerror(error)));
    return false;
}

bool FileSystemImpl::Append(FileHandle file, const std::vector<uint8_t>& bytes) {
    if (bytes.empty()) return true;
    const auto written = _writes.find(file);
    // Only a file of Create is written.
    if (written == _writes.end()) return false;
    if (!written->second.room.Write(bytes.size())) {
        // The rule has no room for it: nothing of it is written.
        TarvinoxLog::WriteAtLevelWithArg(_log, TarvinoxLog::kWarning, "TQ7710W File write refused, not enough disk space",
                                         TarvinoxLog::PeerText(written->second.path));
        return false;
    }
    // Unbuffered: each append reaches the file system before it counts as written.
    return written->second.file->Write(bytes.data(), bytes.size());
}

bool FileSystemImpl::Read(FileHandle file, uint32_t count, std::vector<uint8_t>& out) {
    out.clear();
    if (file == nullptr || file == kNoFile || _writes.count(file) != 0) return true;
    // A read error ends the file as its end would: what was read is sent.
    RegularFile::Read(Reading(file)->descriptor, count, out);
    return true;
}

bool FileSystemImpl::MKDIR(const char*) {
    return false;
}

bool FileSystemImpl::RMDIR(const char*) {
    return false;
}

uint64_t FileSystemImpl::Freespace(const char* path) {
    constexpr uint64_t kUnknown = std::numeric_limits<uint64_t>::max();
    if (path == nullptr) return kUnknown;
    const std::optional<std::string> resolved = Resolve(path);
    if (!resolved) return kUnknown;
    // Asked of the folder, or the file's folder, opened beneath the root.
    const std::string relative = FromRoot(*resolved);
    int folder = _files.OpenFolder(relative);
    if (folder < 0) {
        FileRoot::Place place = _files.Locate(relative);
        struct stat status {};
        if (!place.IsOpen() || ::fstatat(place.Folder(), place.Name().c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0)
            return kUnknown;
        folder = ::fcntl(place.Folder(), F_DUPFD_CLOEXEC, 0);
    }
    struct statvfs space {};
    const bool known = folder >= 0 && ::fstatvfs(folder, &space) == 0;
    if (folder >= 0) ::close(folder);
    return known ? static_cast<uint64_t>(space.f_bavail) * space.f_frsize : kUnknown;
}

bool FileSystemImpl::GetListFiles(const char* path, std::vector<ListFilesItem>& out) {
    out.clear();
    if (path == nullptr) return false;
    const std::optional<std::string> resolved = Resolve(path);
    if (!resolved) return false;
    // Looked at through its folder beneath the root, as it is opened.
    const FileRoot::Place place = _files.Locate(FromRoot(*resolved));
    struct stat status {};
    if (!place.IsOpen() || ::fstatat(place.Folder(), place.Name().c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(status.st_mode))
        return false;
    ListFilesItem item;
    item.name = path;
    item.size = static_cast<uint64_t>(status.st_size);
    out.push_back(item);
    return true;
}

uint32_t FileSystemImpl::GetBlockSizeFile(bool, uint32_t requested) {
    if (requested == 0) return kDefaultBlockSize;
    return std::min(requested, kMaxBlockSize);
}

uint32_t FileSystemImpl::VerifyPutFile(const char* path, uint32_t size) {
    const std::optional<std::string> resolved = path != nullptr ? Resolve(path) : std::nullopt;
    if (!resolved) return 0;
    // A second writer of a file is refused as such, not weighed.
    for (const auto& write : _writes) {
        if (write.second.path == *resolved) return 0;
    }
    // What it announces bounds the room its write may hold (Create); 0 is a length not
    // known (a file the device asked for), which bounds nothing.
    _announcedPath = size > 0 ? *resolved : std::string();
    _announcedSize = size;
    if (!DiskRoom::Device().Fits(*resolved, size)) {
        TarvinoxLog::WriteAtLevelWithArg(_log, TarvinoxLog::kWarning, "TQ7709W File refused, not enough disk space",
                                         TarvinoxLog::PeerText(path) + ", " + std::to_string(size) + " bytes");
        return kNoDiskRoom;
    }
    return 0;
}

void FileSystemImpl::PutFileResult(ConnectionHandle, bool isSend, bool isSuccess, const char* error) {
    const std::string text = error != nullptr ? error : "";
    const std::string line = std::string("TQ7700I Putfile result: isSend: ") + Word(isSend) +
                             " isSuccess: " + Word(isSuccess) + " " + TarvinoxLog::PeerText(text);
    TarvinoxLog::WriteAtLevel(_log, TarvinoxLog::kTrace, line.c_str());
    _putFileError = text;
    _putFileSuccess = isSuccess;
}

void FileSystemImpl::PutFileResult(ConnectionHandle, const char* device, bool, bool isSuccess, const char* error) {
    const std::string line = std::string("TQ7701I File transfer result for device ") +
                             TarvinoxLog::PeerText(device) + " isSuccess: " + Word(isSuccess) + " " +
                             TarvinoxLog::PeerText(error);
    TarvinoxLog::WriteAtLevel(_log, TarvinoxLog::kInfo, line.c_str());
    _putFileSuccess = isSuccess;
}

void FileSystemImpl::GetFileResult(ConnectionHandle, bool, bool, const char*) {
    _transferEnd = 0;
    _transferStart = 0;
}

std::string FileSystemImpl::FileKey(const char* path) {
    if (path == nullptr) return std::string();
    return Resolve(path).value_or(std::string());
}

void FileSystemImpl::SweepLeftovers() {
    if (_root.empty()) return;
    FileReplacement::Sweep(_root, kPutTemporary, [this](const std::string& path) {
        TarvinoxLog::WriteAtLevelWithArg(_log, TarvinoxLog::kInfo, "TQ7712I Unfinished file transfer removed", path);
    });
}

}  // namespace Tarvinox
