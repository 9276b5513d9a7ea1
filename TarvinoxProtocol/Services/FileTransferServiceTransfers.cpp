// The whole-file transfers of the file transfer service: "putfile" and "getfile", each
// served for a peer and sent for the program, over the two block services.
#include <cerrno>
#include <cstdlib>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "BlockDataTransferService.h"
#include "BlockTransfer.h"
#include "BudgetLog.h"
#include "DeviceBudget.h"
#include "DiskRoom.h"
#include "FileTransferService.h"
#include "GetFile.h"
#include "GivenParameter.h"
#include "ProtocolAssert.h"
#include "PutFile.h"
#include "SameWord.h"

namespace Tarvinox {

namespace {

const char* const kState = "State";
const char* const kTransferError = "error";
const char* const kLength = "length";
const char* const kBlockSize = "blocksize";
const char* const kTransferChecksum = "checksum";
const char* const kNoTransfer = "No transfer in progress.";
const char* const kAlreadyInProgress = "Already in progress.";
const char* const kLengthsDiffer = "Lengths do not match.";
const char* const kPathNotFound = "Path not found.";
const char* const kCannotWrite = "Cannot write to local file.";
const char* const kFileNotFound = "File not found.";

/// Opens the record of a transfer of `file` on `connection`, in place of the one before
/// it, and forgets the result of its last one.
template <class Transfers, class Results>
void StartRecord(Transfers& transfers, Results& results, ConnectionHandle connection, IFileSystem::FileHandle handle,
                 IBlockDataTransferService::DIRECTION direction, bool isGetFile, const std::string& file,
                 uint64_t length = 0) {
    results.erase(connection);
    auto& context = transfers[connection];
    context = {};
    context.pace = TransferPace(TransferPace::Clock::now(), length);
    context.handle = handle;
    context.result.connection = connection;
    context.result.direction = direction;
    context.isGetFile = isGetFile;
    context.file = file;
}

/// A peer's number read as strtol reads it (base 10) and kept within the signed 32-bit
/// range, handed on as the unsigned value of the same bits.
uint32_t ReadSigned32(const char* text) {
    const long value = std::strtol(text, nullptr, 10);
    if (value > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    if (value < std::numeric_limits<int32_t>::min()) return static_cast<uint32_t>(std::numeric_limits<int32_t>::min());
    return static_cast<uint32_t>(static_cast<int32_t>(value));
}

/// A peer's unsigned number read by stream extraction; 0 when it does not read.
template <class T>
T ReadUnsigned(const char* text) {
    std::istringstream stream(text);
    T value = 0;
    if (!(stream >> value)) value = 0;
    return value;
}

}  // namespace

// Setting up and announcing the program's own transfers.

bool FileTransferService::FreeSlot(std::map<ConnectionHandle, Context>& files,
                                   const std::map<ConnectionHandle, BlockResult>& results,
                                   ConnectionHandle connection) {
    const auto it = files.find(connection);
    if (it == files.end()) return true;
    // A transfer whose file is closed and whose end is not awaited is over for good.
    if (it->second.handle != IFileSystem::kNoFile || results.count(connection) != 0) return false;
    files.erase(it);
    return true;
}

bool FileTransferService::SetupSendFile(ConnectionHandle connection, const char* localPath, uint32_t& blockSize,
                                        uint64_t& length, bool isGetFile) {
    return SendRefused(connection, localPath, blockSize, length, isGetFile) == nullptr;
}

const char* FileTransferService::SendRefused(ConnectionHandle connection, const char* localPath, uint32_t& blockSize,
                                             uint64_t& length, bool isGetFile) {
    if (localPath == nullptr) return kFileNotFound;
    if (!FreeSlot(_sendFiles, _sendResults, connection)) return kAlreadyInProgress;
    // A file written in place is read by nobody meanwhile; one written beside it is read
    // whole, as it was, until the new one takes its place.
    const std::string file = FileKeyOf(localPath);
    if (_fileSystem->WritesInPlace() && IsBusy(file, false)) return kAlreadyInProgress;
    std::vector<IFileSystem::ListFilesItem> items;
    if (!_fileSystem->GetListFiles(localPath, items) || items.size() != 1) {
        TarvinoxLog::WriteAtLevelWithArg(_log, TarvinoxLog::kError, "TQ7702E Requested file does not exist",
                                         TarvinoxLog::PeerText(localPath));
        return kFileNotFound;
    }
    IFileSystem::FileHandle handle = SafeOpenFile(localPath);
    if (handle == IFileSystem::kNoFile) {
        TarvinoxLog::WriteAtLevelWithArg(_log, TarvinoxLog::kError, "TQ7703E Cannot open the file",
                                         TarvinoxLog::PeerText(localPath));
        return kFileNotFound;
    }
    length = items.front().size;
    unsigned size = blockSize;
    const unsigned result = _blockSendService->SetupSend(connection, handle, items.front(), size);
    if (result != IBlockDataTransferService::kSetUp) {
        TarvinoxLog::WriteAtLevelWithArg(_log, TarvinoxLog::kError, "TQ7704E SetupSend failed", result);
        SafeCloseFile(handle);
        return result == IBlockDataTransferService::kTransferExists ? kAlreadyInProgress
               : result == IBlockDataTransferService::kNoRoom       ? DeviceBudget::kNoRoom
                                                                     : kFileNotFound;
    }
    blockSize = size;
    StartRecord(_sendFiles, _sendResults, connection, handle, IBlockDataTransferService::SEND, isGetFile, file, length);
    return nullptr;
}

void FileTransferService::SendPutFile(ConnectionHandle connection, const char* remotePath, uint64_t length,
                                      uint32_t blockSize) {
    PELSTROM_ASSERT(remotePath != nullptr, "TarvinoxProtocol/FileTransferService", "(remotePath) != NULL");
    PutFile message;
    message.SetParameter("path", remotePath);
    message.SetParameter(kLength, std::to_string(length).c_str());
    message.SetParameter(kBlockSize, std::to_string(blockSize).c_str());
    message.SetParameter(kState, "Begin");
    SendCommand(connection, message);
}

void FileTransferService::SendPutFile(ConnectionHandle connection, uint32_t checksum, uint64_t length) {
    PutFile message;
    message.SetParameter(kState, "End");
    message.SetParameter(kTransferChecksum, std::to_string(checksum).c_str());
    message.SetParameter(kLength, std::to_string(length).c_str());
    SendCommand(connection, message);
}

bool FileTransferService::SetupGetFile(ConnectionHandle connection, const char* localPath, uint32_t& blockSize) {
    if (localPath == nullptr || !FreeSlot(_recvFiles, _recvResults, connection)) return false;
    if (ReceiveRefused(connection, localPath, 0) != nullptr) return false;
    const std::string file = FileKeyOf(localPath);
    if (IsBusy(file, true)) return false;
    IFileSystem::FileHandle handle = SafeCreateFile(localPath);
    if (handle == IFileSystem::kNoFile) return false;
    unsigned size = blockSize;
    if (_blockReceiveService->SetupReceive(connection, handle, localPath, size, 0) !=
        IBlockDataTransferService::kSetUp) {
        // Closed unwritten: the file the path named stays as it was.
        SafeCloseFile(handle);
        return false;
    }
    blockSize = size;
    StartRecord(_recvFiles, _recvResults, connection, handle, IBlockDataTransferService::RECV, true, file);
    return true;
}

void FileTransferService::SendGetFile(ConnectionHandle connection, const char* path, uint32_t blockSize) {
    PELSTROM_ASSERT(path != nullptr, "TarvinoxProtocol/FileTransferService", "(path) != NULL");
    GetFile message;
    message.SetParameter("path", path);
    message.SetParameter(kBlockSize, std::to_string(blockSize).c_str());
    message.SetParameter(kState, "Begin");
    SendCommand(connection, message);
}

void FileTransferService::SendGetFile(ConnectionHandle connection, uint32_t checksum) {
    GetFile message;
    message.SetParameter(kState, "End");
    message.SetParameter(kTransferChecksum, std::to_string(checksum).c_str());
    SendCommand(connection, message);
}

void FileTransferService::CancelPutFile(ConnectionHandle connection) {
    if (_sendFiles.count(connection) == 0) {
        TarvinoxLog::WriteAtLevel(_log, TarvinoxLog::kInfo, "TQ7705I No send in progress for target");
        return;
    }
    // A send still running raises its last result at once: the peer learns of the end.
    _blockSendService->CancelTransfer(connection, IBlockDataTransferService::CANCELLED);
    const auto it = _sendFiles.find(connection);
    if (it != _sendFiles.end()) SafeCloseFile(it->second.handle);
}

const char* FileTransferService::ReceiveRefused(ConnectionHandle connection, const char* path, uint32_t length) {
    IBlockDataTransferService::BlockDataStruct running;
    if (_blockReceiveService->GetTransferStats(connection, running)) return kAlreadyInProgress;
    if (!IsConnection(connection)) return kPathNotFound;
    const uint32_t verified = _fileSystem->VerifyPutFile(path, length);
    if (verified == IFileSystem::kNoDiskRoom) return DiskRoom::kNoRoom;
    return verified == 0 ? nullptr : kPathNotFound;
}

// Serving a peer's requests.

void FileTransferService::ProcessPutFile(MessageSignalData& data, PutFile& reply) {
    const Message& request = *data.Command();
    const ConnectionHandle connection = data.Source();
    // A sender's failed "End" is acknowledged with its own error.
    if (const char* error = Given(request, kTransferError)) {
        reply.SetParameter(kTransferError, error);
        return;
    }
    const char* state = Given(request, kState);
    if (state == nullptr) {
        reply.SetParameter(kTransferError, "State is required.");
        return;
    }
    if (SameWord(state, "end")) {
        EndReceivedPutFile(data, reply);
        return;
    }
    if (!SameWord(state, "begin")) {
        reply.SetParameter(kTransferError, "Invalid state parameter.");
        return;
    }
    const char* path = Given(request, "path");
    const char* length = Given(request, kLength);
    const char* blockSize = Given(request, kBlockSize);
    const char* missing = path == nullptr        ? "Path is required."
                          : length == nullptr    ? "Length is required."
                          : blockSize == nullptr ? "Blocksize is required."
                                                 : nullptr;
    if (missing != nullptr) {
        reply.SetParameter(kTransferError, missing);
        return;
    }
    const uint32_t announced = ReadSigned32(length);
    const char* refused =
        FreeSlot(_recvFiles, _recvResults, connection) ? ReceiveRefused(connection, path, announced) : kAlreadyInProgress;
    // One writer per file, on any connection, and no reader while it is written.
    const std::string file = FileKeyOf(path);
    if (refused == nullptr && IsBusy(file, true)) refused = kAlreadyInProgress;
    // Known before the file is made, so that a refusal leaves an existing file whole.
    if (refused == nullptr && !DeviceBudget::Device().HasRoom(BlockDataTransferService::kBlockBufferBytes)) {
        BudgetLog::Full(_log, "putfile refused");
        refused = DeviceBudget::kNoRoom;
    }
    if (refused != nullptr) {
        reply.SetParameter(kTransferError, refused);
        return;
    }
    IFileSystem::FileHandle handle = SafeCreateFile(path);
    if (handle == IFileSystem::kNoFile) {
        reply.SetParameter(kTransferError, kPathNotFound);
        return;
    }
    unsigned size = ReadSigned32(blockSize);
    const unsigned result = _blockReceiveService->SetupReceive(connection, handle, path, size, announced);
    if (result != IBlockDataTransferService::kSetUp) {
        SafeCloseFile(handle);
        reply.SetParameter(kTransferError, result == IBlockDataTransferService::kTransferExists ? kAlreadyInProgress
                                   : result == IBlockDataTransferService::kNoRoom       ? DeviceBudget::kNoRoom
                                                                                         : kPathNotFound);
        return;
    }
    reply.SetParameter(kBlockSize, std::to_string(size).c_str());
    // Its direction stays 0 until the first block result.
    StartRecord(_recvFiles, _recvResults, connection, handle, static_cast<IBlockDataTransferService::DIRECTION>(0),
                false, file, announced);
}

void FileTransferService::EndReceivedPutFile(MessageSignalData& data, PutFile& reply) {
    const Message& request = *data.Command();
    const ConnectionHandle connection = data.Source();
    const auto it = _recvFiles.find(connection);
    // The program's own "getfile" is no "putfile" to end.
    if (it == _recvFiles.end() || it->second.isGetFile || !_blockReceiveService->EndReceive(connection)) {
        reply.SetParameter(kTransferError, kNoTransfer);
        return;
    }
    Context context = it->second;
    _recvFiles.erase(it);
    const char* length = Given(request, kLength);
    const char* checksum = Given(request, kTransferChecksum);
    const char* error = nullptr;
    if (length != nullptr && ReadUnsigned<uint64_t>(length) != context.result.transferred) {
        error = kLengthsDiffer;
    } else if (checksum != nullptr && ReadUnsigned<uint32_t>(checksum) != context.result.checksum) {
        error = "Checksum error.";
    } else if (context.writeFailed || !SafeCloseFile(context.handle, true)) {
        // What the blocks brought did not all reach the file: no success to tell.
        error = kCannotWrite;
    }
    // A file not whole takes no file's place.
    SafeCloseFile(context.handle);
    if (error != nullptr) {
        reply.SetParameter(kTransferError, error);
        _fileSystem->PutFileResult(connection, false, false, error);
        return;
    }
    reply.SetParameter("ip", OwnAddress().c_str());
    _fileSystem->PutFileResult(connection, false, true, nullptr);
}

std::string FileTransferService::OwnAddress() {
    return _ostrel->GetEndpoint().address.to_string();
}

bool FileTransferService::ProcessGetFile(MessageSignalData& data, GetFile& reply) {
    const Message& request = *data.Command();
    const ConnectionHandle connection = data.Source();
    const char* state = Given(request, kState);
    if (state == nullptr) {
        reply.SetParameter(kTransferError, "State is required.");
        return false;
    }
    if (SameWord(state, "end")) {
        EndServedGetFile(data, reply);
        return false;
    }
    if (!SameWord(state, "begin")) {
        reply.SetParameter(kTransferError, "Invalid state parameter.");
        return false;
    }
    const char* path = Given(request, "path");
    const char* blockSize = Given(request, kBlockSize);
    if (path == nullptr || blockSize == nullptr) {
        reply.SetParameter(kTransferError, path == nullptr ? "Path is required." : "Blocksize is required.");
        return false;
    }
    uint32_t size = ReadSigned32(blockSize);
    uint64_t length = 0;
    if (const char* refused = SendRefused(connection, path, size, length, true)) {
        reply.SetParameter(kTransferError, refused);
        return false;
    }
    reply.SetParameter(kBlockSize, std::to_string(size).c_str());
    reply.SetParameter(kLength, std::to_string(length).c_str());
    return true;
}

void FileTransferService::EndServedGetFile(MessageSignalData& data, GetFile& reply) {
    const Message& request = *data.Command();
    const ConnectionHandle connection = data.Source();
    const auto it = _sendFiles.find(connection);
    // The program's own "putfile" is no "getfile" to end.
    if (it == _sendFiles.end() || !it->second.isGetFile) {
        reply.SetParameter(kTransferError, kNoTransfer);
        return;
    }
    Context context = it->second;
    _sendFiles.erase(it);
    _sendResults.erase(connection);
    // An "End" before the last block ends the send; its result finds no transfer here.
    if (context.handle != IFileSystem::kNoFile) {
        SafeCloseFile(context.handle);
        _blockSendService->CancelTransfer(connection, IBlockDataTransferService::CANCELLED);
    }
    const char* checksum = Given(request, kTransferChecksum);
    const char* length = Given(request, kLength);
    const char* error = nullptr;
    const std::string failure = context.result.completed && context.result.reason != IBlockDataTransferService::COMPLETED
                                    ? _blockSendService->LookupCompletedReason(context.result.reason)
                                    : std::string();
    if (!failure.empty()) {
        // The file was not sent whole, whatever the receiver counted.
        error = failure.c_str();
    } else if (checksum != nullptr && ReadUnsigned<uint32_t>(checksum) != context.result.checksum) {
        error = "Checksums do not match.";
    } else if (length != nullptr && ReadUnsigned<uint64_t>(length) != context.result.transferred) {
        error = kLengthsDiffer;
    }
    if (error != nullptr) {
        reply.SetParameter(kTransferError, error);
        _fileSystem->GetFileResult(connection, false, false, error);
        return;
    }
    _fileSystem->GetFileResult(connection, true, true, nullptr);
}

// Block results and the peer's answers.

void FileTransferService::SignalRaised(BlockResult& result) {
    const bool sending = result.direction == IBlockDataTransferService::SEND;
    std::map<ConnectionHandle, Context>& files = sending ? _sendFiles : _recvFiles;
    const auto it = files.find(result.connection);
    // The block services keep one transfer per connection and direction: after this
    // context's last result, results on its connection belong to another transfer (a
    // parameter synchronisation, say), not to this one.
    if (it == files.end() || it->second.result.completed) return;
    Context& context = it->second;
    context.result = result;
    context.pace.Moved(result.transferred, TransferPace::Clock::now());
    if (!result.completed) return;
    // The program's own getfile brought all of its file. A served putfile is whole only at
    // its sender's "End", which finds the transfer here: a block without number, like
    // every failure, ends it short of that.
    const bool whole = !sending && context.isGetFile && result.reason == IBlockDataTransferService::COMPLETED;
    if (!SafeCloseFile(context.handle, whole)) context.writeFailed = true;
    const ConnectionHandle connection = result.connection;
    switch (result.reason) {
        case IBlockDataTransferService::NOT_STARTED:
        case IBlockDataTransferService::IN_PROGRESS:
        case IBlockDataTransferService::CONNECTION_CLOSED:
            return;
        case IBlockDataTransferService::COMPLETED:
            if (sending && !context.isGetFile) {
                SendPutFile(connection, result.checksum, result.transferred);
                _sendResults[connection] = result;
            } else if (sending) {
                // The receiver learns of the end of the data from a block without number.
                SendCommand(connection, BlockTransfer());
            } else if (context.isGetFile) {
                GetFile end;
                end.SetParameter(kState, "End");
                end.SetParameter(kTransferChecksum, std::to_string(result.checksum).c_str());
                end.SetParameter(kLength, std::to_string(result.transferred).c_str());
                SendCommand(connection, end);
                _recvResults[connection] = result;
            }
            return;
        default:
            if (!sending) {
                // A cancel is this service's own doing. Of a failure the sender learnt from
                // the block's error; the program learns of it here, once. What it wrote is
                // gone with its close; the context stays, so that the sender's "deletefile"
                // is still honoured, until the next "Begin" or the connection's end.
                if (result.reason == IBlockDataTransferService::CANCELLED) return;
                const std::string reason = _blockReceiveService->LookupCompletedReason(result.reason);
                context.reported = true;
                if (context.isGetFile) {
                    _fileSystem->GetFileResult(connection, false, false, reason.c_str());
                } else {
                    _fileSystem->PutFileResult(connection, false, false, reason.c_str());
                }
                return;
            }
            PutFile end;
            end.SetParameter(kState, "End");
            end.SetParameter(kTransferError, _blockSendService->LookupCompletedReason(result.reason).c_str());
            SendCommand(connection, end);
            _sendResults[connection] = result;
    }
}

void FileTransferService::ExpireStalled(TransferPace::Clock::time_point now) {
    const auto stalled = [now](const std::map<ConnectionHandle, Context>& files) {
        std::vector<ConnectionHandle> connections;
        for (const auto& entry : files) {
            if (entry.second.handle != IFileSystem::kNoFile && entry.second.pace.Behind(now))
                connections.push_back(entry.first);
        }
        return connections;
    };
    for (ConnectionHandle connection : stalled(_sendFiles)) {
        TarvinoxLog::WriteAtLevel(_log, TarvinoxLog::kWarning, "TQ7707W File send without progress ended");
        // Its last result closes the file and tells the peer, as a cancel does.
        _blockSendService->CancelTransfer(connection, IBlockDataTransferService::CANCELLED);
        const auto it = _sendFiles.find(connection);
        if (it != _sendFiles.end()) SafeCloseFile(it->second.handle);
    }
    for (ConnectionHandle connection : stalled(_recvFiles)) {
        TarvinoxLog::WriteAtLevel(_log, TarvinoxLog::kWarning, "TQ7708W File receive without progress ended");
        EndReceive(connection);
    }
}

void FileTransferService::EndReceive(ConnectionHandle connection) {
    _blockReceiveService->CancelTransfer(connection, IBlockDataTransferService::CANCELLED);
    const auto it = _recvFiles.find(connection);
    if (it == _recvFiles.end()) return;
    // A cancel raises no report: the program learns of the failure here, once. The
    // context stays, its file closed, for the sender's "deletefile" or next "Begin".
    SafeCloseFile(it->second.handle);
    it->second.reported = true;
    const std::string reason = _blockReceiveService->LookupCompletedReason(IBlockDataTransferService::CANCELLED);
    if (it->second.isGetFile) {
        _fileSystem->GetFileResult(connection, false, false, reason.c_str());
    } else {
        _fileSystem->PutFileResult(connection, false, false, reason.c_str());
    }
}

void FileTransferService::PutFileReplied(MessageSignalData& data) {
    const Message& answer = *data.Command();
    const ConnectionHandle connection = data.Source();
    const char* error = Given(answer, kTransferError);
    const auto ended = _sendResults.find(connection);
    if (ended != _sendResults.end()) {
        _fileSystem->PutFileResult(connection, Given(answer, "ip"), true, error == nullptr, error);
        _sendResults.erase(ended);
        _sendFiles.erase(connection);
        return;
    }
    const auto it = _sendFiles.find(connection);
    // Stray answers, and answers to a transfer that serves a "getfile", change nothing.
    if (it == _sendFiles.end() || it->second.isGetFile || it->second.handle == IFileSystem::kNoFile) return;
    if (error != nullptr) {
        // Its last result closes the file; the context stays until the connection closes.
        _blockSendService->CancelTransfer(connection, IBlockDataTransferService::NOT_STARTED);
        it->second.reported = true;
        _fileSystem->PutFileResult(connection, true, false, error);
        return;
    }
    if (const char* blockSize = Given(answer, kBlockSize)) {
        _blockSendService->UpdateBlockSize(connection, false, ReadUnsigned<uint32_t>(blockSize));
    }
    // Only the first answer starts the blocks; they then follow their acknowledgements.
    IBlockDataTransferService::BlockDataStruct running;
    if (_blockSendService->GetTransferStats(connection, running) && running.blockNumber == 0) {
        _blockSendService->StartSend(connection);
    }
}

void FileTransferService::GetFileReplied(MessageSignalData& data) {
    const Message& answer = *data.Command();
    const ConnectionHandle connection = data.Source();
    const char* error = Given(answer, kTransferError);
    const auto ended = _recvResults.find(connection);
    if (ended != _recvResults.end()) {
        const auto file = _recvFiles.find(connection);
        if (error == nullptr && file != _recvFiles.end() && file->second.writeFailed) error = kCannotWrite;
        _fileSystem->GetFileResult(connection, false, error == nullptr, error);
        _recvResults.erase(ended);
        _recvFiles.erase(connection);
        return;
    }
    const auto it = _recvFiles.find(connection);
    // Stray answers, and answers on a connection whose incoming file serves a "putfile",
    // change nothing.
    if (it == _recvFiles.end() || !it->second.isGetFile || it->second.handle == IFileSystem::kNoFile) return;
    if (error != nullptr) {
        _blockReceiveService->CancelTransfer(connection, IBlockDataTransferService::NOT_STARTED);
        _fileSystem->GetFileResult(connection, false, false, error);
        _recvFiles.erase(connection);
        return;
    }
    if (const char* blockSize = Given(answer, kBlockSize)) {
        _blockReceiveService->UpdateBlockSize(connection, true, ReadUnsigned<uint32_t>(blockSize));
    }
}

}  // namespace Tarvinox
