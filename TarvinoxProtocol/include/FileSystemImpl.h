#pragma once

#include <ctime>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "DiskRoom.h"
#include "FileReplacement.h"
#include "FileRoot.h"
#include "IFileSystem.h"
#include "TarvinoxLoggable.h"

namespace Tarvinox {

/// The library's own file system: regular files only, under one root folder,
/// the working directory the process had when the adapter was made. Every path a peer
/// names is taken under that root; a path that would leave it is refused like a file
/// that cannot be used. Each is opened, made, renamed, removed and looked at through the
/// root's descriptor (FileRoot), every part of it resolved beneath the root as it is
/// opened: another program that swaps a folder on the way for a link to one elsewhere,
/// however late, has nothing read, written or left outside. Folders are neither made nor
/// removed. A link, a FIFO or a device at a path's end is neither read nor written
/// (RegularFile).
///
/// A put never destroys the file it replaces until it is whole: Create writes into a file
/// of its own beside it (FileReplacement::NewFile), through the descriptor that made it,
/// which takes the file's place at CloseWhole and is removed at Close. Readers of the file
/// it replaces read that one whole meanwhile. Those a process that ended left behind go at
/// SweepLeftovers.
///
/// What it writes keeps to the device's disk rule (DiskRoom): a put whose announced length
/// would pass it is refused before its file is made; one that fits holds room as it writes,
/// a step (DiskRoom::kStepBytes) ahead of what it wrote, never beyond what it announced
/// (VerifyPutFile just before its Create), so that a writer at a trickle keeps no room
/// from others for hours, and one near its end keeps none it will not write. A write the
/// rule has no room for then is refused.
class FileSystemImpl final : public IFileSystem, public TarvinoxLoggable {
public:
    /// The granted block size for a request of 0 bytes, and the largest granted.
    static constexpr uint32_t kDefaultBlockSize = 32768;
    static constexpr uint32_t kMaxBlockSize = 65536;

    FileSystemImpl();
    FileSystemImpl(const FileSystemImpl&) = delete;
    FileSystemImpl& operator=(const FileSystemImpl&) = delete;
    ~FileSystemImpl() = default;

    FileHandle Create(const char* path, bool overwrite) override;
    FileHandle Open(const char* path) override;
    bool Close(FileHandle file) override;
    /// Renames the synced file over the one its path named.
    bool CloseWhole(FileHandle file) override;
    /// False: a file is written beside the one it replaces.
    bool WritesInPlace() const override { return false; }
    bool Delete(const char* path) override;
    bool Append(FileHandle file, const std::vector<uint8_t>& bytes) override;
    bool Read(FileHandle file, uint32_t count, std::vector<uint8_t>& out) override;
    /// Refused: false, nothing made.
    bool MKDIR(const char* path) override;
    /// Refused: false, nothing removed.
    bool RMDIR(const char* path) override;
    /// All bits set when the path is refused or its file system cannot be queried.
    uint64_t Freespace(const char* path) override;
    /// One entry (the path as given, its size) for a file; false for anything else.
    bool GetListFiles(const char* path, std::vector<ListFilesItem>& out) override;
    /// kDefaultBlockSize for 0, else at most kMaxBlockSize.
    uint32_t GetBlockSizeFile(bool sending, uint32_t requested) override;
    /// kNoDiskRoom when `size` bytes at the path would pass the disk rule now, else 0 (a
    /// path refused here is refused by Create). A path being written is not weighed: a
    /// second writer of it is refused as such.
    /// A size above 0 stands as what a Create of the same path next may write.
    uint32_t VerifyPutFile(const char* path, uint32_t size) override;
    void PutFileResult(ConnectionHandle connection, bool isSend, bool isSuccess, const char* error) override;
    void PutFileResult(ConnectionHandle connection, const char* device, bool isSend, bool isSuccess,
                       const char* error) override;
    void GetFileResult(ConnectionHandle connection, bool isSend, bool isSuccess, const char* error) override;
    /// The path as Resolve gives it (symbolic links followed); empty when refused.
    std::string FileKey(const char* path) override;

    /// The absolute path a peer's path names under the root: a leading "/" is dropped;
    /// "..", NUL and control characters are refused, and so is a path whose canonical
    /// form (symbolic links followed) leaves the root. Nothing when refused.
    std::optional<std::string> Resolve(const std::string& peerPath) const;
    /// Removes what puts cut short by the end of the process left under the root. The
    /// program calls it once, at start-up, before any put begins.
    void SweepLeftovers();
    /// The root folder, canonical.
    const std::string& Root() const { return _root; }
    const std::string& LastPutFileError() const { return _putFileError; }
    bool LastPutFileSuccess() const { return _putFileSuccess; }

private:
    /// The path a peer's path names from the root, as text: a leading "/" is dropped;
    /// "..", NUL and control characters are refused. Nothing when refused.
    std::optional<std::string> Relative(const std::string& peerPath) const;
    /// A path Resolve gave, from the root (its leading "/" left for FileRoot to drop): it
    /// is opened beneath the root as it stood when resolved, links that stay beneath
    /// followed.
    std::string FromRoot(const std::string& resolved) const;
    /// True when the canonical `path` is the root or lies under it.
    bool IsUnderRoot(const std::string& path) const;

    /// A new file in the folder open at `folder`, made empty under a name of its own; null
    /// when none can be made.
    std::unique_ptr<FileReplacement::NewFile> NewTemporary(int folder);

    /// A file being written, and the disk room its writes take.
    struct Written {
        std::string path;  ///< resolved: the file it replaces when whole
        std::string name;  ///< that file's name in the new file's folder
        std::unique_ptr<FileReplacement::NewFile> file;  ///< where its bytes go until then; its handle
        DiskRoom::Pledge room;
    };

    std::map<FileHandle, Written> _writes;  ///< every handle of Create not yet closed
    std::string _announcedPath;        ///< of the last VerifyPutFile, until a Create (resolved)
    std::uintmax_t _announcedSize = 0;  ///< what it announced
    unsigned long _temporaries = 0;         ///< the number of the last temporary file made
    std::string _putFileError;     ///< of the last put-file result
    bool _putFileSuccess = false;  ///< of the last put-file result
    time_t _transferEnd = 0;
    time_t _transferStart = 0;
    FileRoot _files;    ///< the root, opened
    std::string _root;  ///< its canonical name
};

}  // namespace Tarvinox
