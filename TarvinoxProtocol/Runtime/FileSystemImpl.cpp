#include "FileSystemImpl.h"

#include "FileReplacement.h"
#include "RegularFile.h"

#include <fcntl.h>
#include <sys/stat.h>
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

FileSystemImpl::FileSystemImpl() {
    _log = &g_Log;
    std::error_code error;
    fs::path root = fs::current_path(error);
    if (!error) root = fs::canonical(root, error);
    _root = error ? std::string() : root.string();
}

std::optional<std::string> FileSystemImpl::Resolve(const std::string& peerPath) const {
    if (_root.empty()) return std::nullopt;
    if (std::any_of(peerPath.begin(), peerPath.end(), IsControl)) return std::nullopt;
    const std::size_t start = peerPath.find_first_not_of('/');
    const fs::path relative(start == std::string::npos ? std::string() : peerPath.substr(start));
    for (const fs::path& part : relative) {
        if (part == "..") return std::nullopt;
    }
    const fs::path joined = fs::path(_root) / relative;
    if (HasDanglingLink(joined)) return std::nullopt;
    std::error_code error;
    const fs::path canonical = fs::weakly_canonical(joined, error);
    if (error) return std::nullopt;
    std::string resolved = canonical.string();
    if (resolved.size() > 1 && resolved.back() == '/') resolved.pop_back();
    if (!IsUnderRoot(resolved)) return std::nullopt;
    return resolved;
}

bool FileSystemImpl::IsUnderRoot(const std::string& path) const {
    if (_root == "/") return !path.empty() && path[0] == '/';
    return path == _root || (path.size() > _root.size() && path.compare(0, _root.size(), _root) == 0 &&
                             path[_root.size()] == '/');
}

IFileSystem::FileHandle FileSystemImpl::Create(const char* path, bool) {
    if (path == nullptr) return kNoFile;
    const std::optional<std::string> resolved = Resolve(path);
    if (!resolved || !RegularFile::IsFileOrNothing(*resolved)) return kNoFile;
    // A file the device may not write is not replaced either.
    struct stat old {};
    const bool replaces = ::stat(resolved->c_str(), &old) == 0;
    if (replaces && ::access(resolved->c_str(), W_OK) != 0) return kNoFile;
    std::unique_ptr<FileReplacement::NewFile> file = NewTemporary(*resolved);
    if (!file) return kNoFile;
    // The file it replaces keeps its mode.
    if (replaces) file->SetMode(old.st_mode & 07777);
    // Its room is asked for as it is written, a step ahead (see the class): what it
    // announced is not held from others meanwhile.
    DiskRoom::Pledge room = DiskRoom::Device().Open(file->Path());
    FileHandle handle = file.get();
    _writes.emplace(handle, Written{*resolved, std::move(file), std::move(room)});
    return handle;
}

std::unique_ptr<FileReplacement::NewFile> FileSystemImpl::NewTemporary(const std::string& target) {
    const fs::path folder = fs::path(target).parent_path();
    // A name left by another program on the same folder is passed over.
    for (int tries = 0; tries < kTemporaryTries; ++tries) {
        auto file = std::make_unique<FileReplacement::NewFile>(
            (folder / (kPutTemporary + std::to_string(++_temporaries))).string());
        if (file->IsOpen()) return file;
        if (errno != EEXIST) return nullptr;
    }
    return nullptr;
}

IFileSystem::FileHandle FileSystemImpl::Open(const char* path) {
    if (path == nullptr) return kNoFile;
    const std::optional<std::string> resolved = Resolve(path);
    if (!resolved) return kNoFile;
    // Only a regular file, looked at as it is opened: a link or a FIFO another program puts
    // at the name after Resolve is neither followed nor waited on.
    const int descriptor = RegularFile::Open(*resolved, O_RDONLY);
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
    return write.file->Sync() && write.file->Replace(write.path);
}

bool FileSystemImpl::Delete(const char* path) {
    if (path == nullptr) return false;
    const std::optional<std::string> resolved = Resolve(path);
    // Files only: a folder, even an empty one, stays.
    const int result = resolved ? unlink(resolved->c_str()) : -1;
    const int error = resolved ? errno : EACCES;
    if (result == 0) {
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
    std::error_code error;
    const fs::space_info space = fs::space(*resolved, error);
    return error ? kUnknown : static_cast<uint64_t>(space.free);
}

bool FileSystemImpl::GetListFiles(const char* path, std::vector<ListFilesItem>& out) {
    out.clear();
    if (path == nullptr) return false;
    const std::optional<std::string> resolved = Resolve(path);
    if (!resolved) return false;
    std::error_code error;
    const uintmax_t size = fs::file_size(*resolved, error);
    if (error) return false;
    ListFilesItem item;
    item.name = path;
    item.size = size;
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
