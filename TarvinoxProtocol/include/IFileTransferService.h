#pragma once

#include <cstdint>
#include <string>

#include "ConnectionHandle.h"
#include "IServiceBase.h"

namespace Tarvinox {

/// Whole files to and from a peer, and the peer's file system: the program sends a file
/// with SetupSendFile and SendPutFile, fetches one with SetupGetFile and SendGetFile, and
/// learns of every end through its file system's PutFileResult and GetFileResult. The
/// plain requests' answers arrive as replies on the words' signals. Everything runs on
/// the IO thread.
class IFileTransferService : public IServiceBase {
public:
    /// Prepares sending the local file to the peer; `blockSize` (0 for the default)
    /// becomes the size that will be used and `length` the file's size in bytes.
    /// `isGetFile` is true when the transfer serves the peer's "getfile". False, nothing
    /// kept, when the file cannot be listed, opened or set up, or the connection already
    /// has an outgoing transfer.
    virtual bool SetupSendFile(ConnectionHandle connection, const char* localPath, uint32_t& blockSize,
                               uint64_t& length, bool isGetFile) = 0;
    /// Ends the program's outgoing transfer on the connection; while blocks still flow the
    /// peer is sent "putfile" "End" with "error" "Cancelled".
    virtual void CancelPutFile(ConnectionHandle connection) = 0;
    /// "cancelputfile" without parameters.
    virtual void SendCancelPutFile(ConnectionHandle connection) = 0;
    /// "putfile" "Begin" with "path", "length" and "blocksize". REQUIRES: `remotePath` is
    /// not null.
    virtual void SendPutFile(ConnectionHandle connection, const char* remotePath, uint64_t length,
                             uint32_t blockSize) = 0;
    /// "putfile" "End" with "checksum" and "length".
    virtual void SendPutFile(ConnectionHandle connection, uint32_t checksum, uint64_t length) = 0;
    /// Prepares receiving the peer's file into a new local file; `blockSize` becomes the
    /// size asked for. False, with no file left behind, when it cannot be, or the
    /// connection already has an incoming transfer.
    virtual bool SetupGetFile(ConnectionHandle connection, const char* localPath, uint32_t& blockSize) = 0;
    /// "getfile" "Begin" with "path" and "blocksize". REQUIRES: `path` is not null.
    virtual void SendGetFile(ConnectionHandle connection, const char* path, uint32_t blockSize) = 0;
    /// "getfile" "End" with "checksum" alone.
    virtual void SendGetFile(ConnectionHandle connection, uint32_t checksum) = 0;
    /// "deletefile" with "path". REQUIRES: `path` is not null (as for the four below).
    virtual void SendDeleteFile(ConnectionHandle connection, const char* path) = 0;
    virtual void SendListFiles(ConnectionHandle connection, const char* path) = 0;
    virtual void SendFreeSpace(ConnectionHandle connection, const char* path) = 0;
    virtual void SendMKDIR(ConnectionHandle connection, const char* path) = 0;
    virtual void SendRMDIR(ConnectionHandle connection, const char* path) = 0;
    /// "fwupdate" with "arguments".
    virtual void SendFirmwareUpdateMode(ConnectionHandle connection, std::string arguments) = 0;
    /// Whether a running transfer (a peer's putfile, or the program's own getfile) writes
    /// the local file at `localPath`: until it ends, that file is neither written nor read
    /// whole by anything else. A transfer that reads a file keeps the file it opened.
    virtual bool IsBeingWritten(const char* localPath) = 0;
    /// For the program, which needs the local file at `localPath` whole: ends a running
    /// transfer that writes it once that has gone on for a minute, as a stalled one is
    /// ended. True when no transfer writes the file any more.
    virtual bool ClaimFile(const char* localPath) = 0;

protected:
    ~IFileTransferService() = default;
};

}  // namespace Tarvinox
