#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ConnectionHandle.h"

namespace Tarvinox {

/// Every file access of the protocol library: file transfer and block send and receive
/// go through it, so that a program may hand the driver a file system of its own. All
/// calls come from the IO thread.
class IFileSystem {
public:
    /// An open file; kNoFile means none.
    typedef void* FileHandle;
    static inline FileHandle const kNoFile = reinterpret_cast<FileHandle>(~static_cast<uintptr_t>(0));
    /// VerifyPutFile's refusal of a file the disk has no room for (the system's number for
    /// a full disk, ENOSPC).
    static constexpr uint32_t kNoDiskRoom = 28;

    /// One entry of a listing; an optional field is written to the peer only when present.
    struct ListFilesItem {
        std::string name;
        std::optional<std::string> version;
        uint64_t size = 0;  ///< bytes
        std::optional<int32_t> creationDate;
        std::optional<int32_t> modificationDate;
        std::optional<uint32_t> checksum;
        std::optional<bool> readOnly;
    };

    /// Opens the file for writing, empty; kNoFile when it cannot be. Unless the file
    /// system writes in place, what is written goes to a file of its own, and the file the
    /// path names stays as it was until CloseWhole.
    virtual FileHandle Create(const char* path, bool overwrite) = 0;
    /// Opens an existing file for reading; kNoFile when it cannot be.
    virtual FileHandle Open(const char* path) = 0;
    /// Closes and forgets a handle of Create or Open (never kNoFile); false when the file
    /// may not hold what was written to it. A file of Create closed so was not written
    /// whole: unless the file system writes in place, what was written is dropped and the
    /// file its path named stays as it was.
    virtual bool Close(FileHandle file) = 0;
    /// Closes and forgets a handle of Create whose file was written whole: it takes the
    /// place of the file its path named. False, that file left as it was, when it may not
    /// hold what was written to it. For a file system that writes in place, Close.
    virtual bool CloseWhole(FileHandle file) { return Close(file); }
    /// Whether Create writes in place, over the file its path names: then a file being
    /// written has no reader. A file system that writes beside it (see Create) says false:
    /// a reader reads the file it replaces, whole, until CloseWhole.
    virtual bool WritesInPlace() const { return true; }
    /// Removes a file; false for anything else.
    virtual bool Delete(const char* path) = 0;
    /// Writes the bytes at the file's position; an empty vector writes nothing. False
    /// unless the bytes reached the file system.
    virtual bool Append(FileHandle file, const std::vector<uint8_t>& bytes) = 0;
    /// Replaces `out` with up to `count` bytes from the file's position: fewer at the end.
    virtual bool Read(FileHandle file, uint32_t count, std::vector<uint8_t>& out) = 0;
    virtual bool MKDIR(const char* path) = 0;
    virtual bool RMDIR(const char* path) = 0;
    /// Free bytes of the file system that holds the path.
    virtual uint64_t Freespace(const char* path) = 0;
    /// Replaces `out` with the entries of the path; false when there are none to give.
    virtual bool GetListFiles(const char* path, std::vector<ListFilesItem>& out) = 0;
    /// The block size granted for a transfer that asked for `requested` bytes.
    virtual uint32_t GetBlockSizeFile(bool sending, uint32_t requested) = 0;
    /// 0 when a file of `size` bytes may be put at the path; kNoDiskRoom when the disk has
    /// no room for it; any other value refuses it as a path not found.
    virtual uint32_t VerifyPutFile(const char* path, uint32_t size) = 0;
    /// The end of a put-file transfer on a connection.
    virtual void PutFileResult(ConnectionHandle connection, bool isSend, bool isSuccess, const char* error) = 0;
    /// The end of a file transfer with the device at `device`.
    virtual void PutFileResult(ConnectionHandle connection, const char* device, bool isSend, bool isSuccess,
                               const char* error) = 0;
    /// The end of a get-file transfer on a connection.
    virtual void GetFileResult(ConnectionHandle connection, bool isSend, bool isSuccess, const char* error) = 0;
    /// The name of the file a path names, the same for every path of one file, so that
    /// two transfers of one file can be told; empty for a path that names no file here.
    /// Unless the file system knows better, the path as given.
    virtual std::string FileKey(const char* path) { return path != nullptr ? path : std::string(); }

protected:
    ~IFileSystem() = default;
};

}  // namespace Tarvinox
