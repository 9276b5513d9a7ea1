/*
 * Serves a peer's file words and sends such words for the program. The constructor ties each word
 * to a signal and a message factory; a raised signal reaches SignalRaised, which hands requests to
 * ProcessRequest and the answers to "putfile" and "getfile" to their own handlers. The state of
 * transfers lies in _sendFiles and _recvFiles, keyed by connection, with ends still awaiting an
 * answer in _sendResults and _recvResults. A context whose handle is kNoFile has no open file but
 * may stay for a later word, so the busy checks pass over it. A closed connection clears its
 * entries from all four maps.
 */
#include "FileTransferService.h"

#include <algorithm>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "DelFile.h"
#include "FirmwareUpdateMode.h"
#include "FreeSpace.h"
#include "GetFile.h"
#include "IDeviceState.h"
#include "ListFiles.h"
#include "LowerCase.h"
#include "MKDIR.h"
#include "MachineParser.h"
#include "PathMessage.h"
#include "ProtocolAssert.h"
#include "PutFile.h"
#include "RMDIR.h"
#include "cancelPutFile.h"

namespace Tarvinox {

namespace {

const char* const kFileTransferServiceUnit = "TarvinoxProtocol/FileTransferService";
const char* const kFileTransferServicePath = "path";
const char* const kFileTransferServicePathRequired = "Path is required.";
const char* const kNotFoundOrReadonly = "Not found or readonly.";
const char* const kConnectionClosed = "Connection closed.";

/// The request's non-empty "path", or null.
const char* FileTransferServicePathOf(const Message& request) {
    if (!HasValue(request, kFileTransferServicePath)) return nullptr;
    const char* path = request.GetParameter(kFileTransferServicePath);
    return *path != '\0' ? path : nullptr;
}

}  // namespace

// The file system and both block services are required. The device state may be null: "fwupdate"
// is then answered with an error.
FileTransferService::FileTransferService(IOstrelLibrary* transport, IFileSystem* fileSystem,
                                         IDeviceState* deviceState, IBlockDataSendService* blockSendService,
                                         IBlockDataReceiveService* blockReceiveService)
    : FolderLookup(transport, nullptr, nullptr),
      _fileSystem(fileSystem),
      _deviceState(deviceState),
      _blockSendService(blockSendService),
      _blockReceiveService(blockReceiveService) {
    PELSTROM_ASSERT(_fileSystem != nullptr, kFileTransferServiceUnit, "_fileSystem != NULL");
    PELSTROM_ASSERT(_blockSendService != nullptr, kFileTransferServiceUnit, "_blockSendService != NULL");
    PELSTROM_ASSERT(_blockReceiveService != nullptr, kFileTransferServiceUnit, "_blockReceiveService != NULL");
    // This class observes several kinds of signal, so the cast names the observer base that is
    // meant.
    _connectionResultConnection = _ostrel->ConnectionResultSignal().Connect(
        static_cast<ISignalObserver<IOstrelSignals::ConnectionResult>*>(this));
    // Each entry gives the word, the signal it raises and the function that creates its message.
    // Words are written in lower case, as in the comparisons of SignalRaised and ProcessRequest.
    const std::pair<const char*, std::pair<Signal<MessageSignalData>*, Message* (*)()>> words[] = {
        {"putfile", {&_putFileSignal, CreatePutFile}},
        {"cancelputfile", {&_cancelPutFileSignal, CreateCancelPutFile}},
        {"getfile", {&_getFileSignal, CreateGetFile}},
        {"listfiles", {&_listFilesSignal, CreateListFiles}},
        {"deletefile", {&_deleteFileSignal, CreateDeleteFile}},
        {"freespace", {&_freeSpaceSignal, CreateFreeSpace}},
        {"mkdir", {&_mkdirSignal, CreateMKDIR}},
        {"rmdir", {&_rmdirSignal, CreateRMDIR}},
        {"fwupdate", {&_firmwareUpdateModeSignal, CreateFirmwareUpdateMode}},
    };
    for (const auto& word : words) {
        _messageMap.SetMessageSignalFactory(
            MessageSignalFactory(word.first, word.second.first, word.second.second, nullptr));
    }
    ISignalObserver<BlockResult>* results = this;
    _blockSendResultConnection = _blockSendService->BlockResultSignal().Connect(results);
    _blockReceiveResultConnection = _blockReceiveService->BlockResultSignal().Connect(results);
    ISignalObserver<MessageSignalData>* self = this;
    Signal<MessageSignalData>* observed[] = {&_putFileSignal,  &_getFileSignal,   &_deleteFileSignal,
                                             &_listFilesSignal, &_freeSpaceSignal, &_mkdirSignal,
                                             &_rmdirSignal,     &_firmwareUpdateModeSignal};
    // Each connection is kept at the same index for the destructor, so _wordConnections needs room
    // for every signal listed in observed.
    for (std::size_t i = 0; i < sizeof(observed) / sizeof(observed[0]); ++i) {
        _wordConnections[i] = observed[i]->Connect(self);
    }
}

// The signals are disconnected before the files are closed, so that closing raises nothing into an
// object being destroyed. The transport and both block services must outlive this one, since they
// are used here.
FileTransferService::~FileTransferService() {
    _ostrel->ConnectionResultSignal().Disconnect(_connectionResultConnection);
    _blockSendService->BlockResultSignal().Disconnect(_blockSendResultConnection);
    _blockReceiveService->BlockResultSignal().Disconnect(_blockReceiveResultConnection);
    for (boost::signals2::connection& connection : _wordConnections) connection.disconnect();
    // Files of unfinished transfers are closed, so that no handle is lost; nobody is told.
    for (auto* files : {&_sendFiles, &_recvFiles}) {
        for (auto& entry : *files) SafeCloseFile(entry.second.handle);
    }
}

void FileTransferService::GiveMessageMapToMessageReceiver(ICombineMessageSignalMaps* receiver) {
    GiveEntriesTo(receiver);
}

void FileTransferService::SignalRaised(IOstrelSignals::ConnectionResult& result) {
    if (result.isConnected) return;
    CleanupContext(_sendFiles, result.connection);
    CleanupContext(_recvFiles, result.connection);
    // An awaited end goes too; otherwise a later answer on the same connection would be taken for
    // the end of this transfer.
    _sendResults.erase(result.connection);
    _recvResults.erase(result.connection);
}

void FileTransferService::CleanupContext(std::map<ConnectionHandle, Context>& files, ConnectionHandle connection) {
    const auto it = files.find(connection);
    if (it == files.end()) return;
    SafeCloseFile(it->second.handle);
    // Both flags are copied because the erase invalidates the iterator. The record is gone before
    // the program is told, so a call back into this service from the report does not find it.
    const bool isGetFile = it->second.isGetFile;
    const bool reported = it->second.reported;
    files.erase(it);
    // A failed transfer was reported when it failed.
    if (reported) return;
    if (isGetFile) {
        _fileSystem->GetFileResult(connection, false, false, kConnectionClosed);
    } else {
        _fileSystem->PutFileResult(connection, true, false, kConnectionClosed);
    }
}

void FileTransferService::SignalRaised(MessageSignalData& data) {
    const Message* message = data.Command();
    if (message == nullptr) return;
    // Lower-cased once here, so that "PutFile" and "putfile" take the same branch below and in
    // ProcessRequest. Replies to words other than "putfile" and "getfile" end here without effect.
    const std::string word = LowerCase(message->CommandName());
    if (!message->GetIsReply()) {
        ProcessRequest(data, word);
    } else if (word == "putfile") {
        PutFileReplied(data);
    } else if (word == "getfile") {
        GetFileReplied(data);
    }
}

void FileTransferService::ProcessRequest(MessageSignalData& data, const std::string& word) {
    MachineParser parser;
    if (word == "putfile") {
        PutFile reply;
        ProcessPutFile(data, reply);
        BuildAndSendMessage(data.Source(), reply, false, parser, nullptr);
    } else if (word == "getfile") {
        GetFile reply;
        const bool started = ProcessGetFile(data, reply);
        BuildAndSendMessage(data.Source(), reply, false, parser, nullptr);
        // The blocks start only after the reply has been sent, since it carries the block size and
        // length the peer needs first. ProcessGetFile returns true only for an accepted "Begin";
        // an "End" or a refusal starts nothing.
        if (started) _blockSendService->StartSend(data.Source());
    } else if (word == "listfiles") {
        ProcessListFiles(data);
    } else if (word == "fwupdate") {
        TarvinoxLog::WriteAtLevel(_log, TarvinoxLog::kInfo, "TQ7729I Received firmware update Tarvinox request");
        const Message& request = *data.Command();
        ProcessFWUPDT(data, HasValue(request, "arguments") ? request.GetParameter("arguments") : "");
    } else {
        std::string error;
        if (word == "deletefile") {
            error = ProcessDelFile(data);
        } else if (word == "freespace") {
            error = ProcessFreeSpace(data);
        } else {
            // Whatever word is left is taken for a folder word, and anything but "mkdir" removes
            // the folder. A newly observed word therefore needs a branch of its own above.
            error = ProcessFolder(data, word == "mkdir");
        }
        // The three helpers send their own reply on success and return an empty string; a text
        // they return has not been sent yet.
        if (error.empty()) return;
        SendQuotedError(data, error);
    }
}

std::string FileTransferService::ProcessDelFile(MessageSignalData& data) {
    const char* path = FileTransferServicePathOf(*data.Command());
    if (path == nullptr) return kFileTransferServicePathRequired;
    // Only a connection with a receive record may delete. The record outlives a failed or
    // cancelled receive, but a "putfile" closed by its sender's "End" has had it erased, so a
    // "deletefile" after that is refused.
    const auto it = _recvFiles.find(data.Source());
    if (it == _recvFiles.end()) return "No transfer in progress.";
    // A receive still running ends first: its file is closed before it goes.
    if (it->second.handle != IFileSystem::kNoFile) {
        // The cancel can raise the last block result at once. Its handler closes the file but
        // keeps the record, so the iterator stays valid, and the close below then finds kNoFile
        // and does nothing.
        _blockReceiveService->CancelTransfer(data.Source(), IBlockDataTransferService::CANCELLED);
    }
    // Ended by the sender's word: a block it still sends is answered that no transfer is in
    // progress.
    _blockReceiveService->EndReceive(data.Source());
    SafeCloseFile(it->second.handle);
    // Unless written in place, the file its transfer wrote is gone with the close, and the
    // one it would have replaced stays as it was. Another file goes, unless another
    // connection's transfer reads or writes it.
    const std::string file = FileKeyOf(path);
    const bool ownTarget = !_fileSystem->WritesInPlace() && !file.empty() && file == it->second.file;
    // For the connection's own target neither the busy check nor the delete runs. Otherwise the
    // delete is tried only when no open transfer uses the file. An empty key matches nothing, so
    // the file system alone decides then.
    if (!ownTarget && (IsBusy(file, true) || !SafeDeleteFile(path))) return kNotFoundOrReadonly;
    DelFile reply;
    reply.SetParameter(kFileTransferServicePath, path);
    MachineParser parser;
    BuildAndSendMessage(data.Source(), reply, false, parser, nullptr);
    return std::string();
}

std::string FileTransferService::ProcessFreeSpace(MessageSignalData& data) {
    const char* path = FileTransferServicePathOf(*data.Command());
    if (path == nullptr) return kFileTransferServicePathRequired;
    const uint64_t free = _fileSystem->Freespace(path);
    // The largest uint64_t value stands for failure and must not go out as a size. A full disk
    // gives 0, which is a valid answer.
    if (free == std::numeric_limits<uint64_t>::max()) return kNotFoundOrReadonly;
    FreeSpace reply;
    reply.SetParameter("size", std::to_string(free).c_str());
    MachineParser parser;
    BuildAndSendMessage(data.Source(), reply, false, parser, nullptr);
    return std::string();
}

std::string FileTransferService::ProcessFolder(MessageSignalData& data, bool make) {
    const char* path = FileTransferServicePathOf(*data.Command());
    if (path == nullptr) return kFileTransferServicePathRequired;
    if (!(make ? _fileSystem->MKDIR(path) : _fileSystem->RMDIR(path))) return kNotFoundOrReadonly;
    MachineParser parser;
    if (make) {
        BuildAndSendMessage(data.Source(), MKDIR(), false, parser, nullptr);
    } else {
        BuildAndSendMessage(data.Source(), RMDIR(), false, parser, nullptr);
    }
    return std::string();
}

void FileTransferService::ProcessListFiles(MessageSignalData& data) {
    ListFiles reply;
    const char* path = FileTransferServicePathOf(*data.Command());
    std::vector<IFileSystem::ListFilesItem> items;
    if (path == nullptr) {
        // Errors of this word travel inside its own reply, not through SendQuotedError as those of
        // "freespace" do.
        reply.SetParameter("error", kFileTransferServicePathRequired);
    } else {
        reply.SetParameter(kFileTransferServicePath, path);
        if (!_fileSystem->GetListFiles(path, items)) reply.SetParameter("error", "Path not found.");
    }
    for (const IFileSystem::ListFilesItem& item : items) {
        ListFiles entry;
        entry.SetParameter("name", item.name.c_str());
        if (item.version) entry.SetParameter("version", item.version->c_str());
        entry.SetParameter("size", std::to_string(item.size).c_str());
        // An optional field is sent only when it is known: a checksum of 0 goes out as "0", an
        // unknown one is left out.
        if (item.checksum) entry.SetParameter("checksum", std::to_string(*item.checksum).c_str());
        if (item.creationDate) entry.SetParameter("creationdate", std::to_string(*item.creationDate).c_str());
        if (item.modificationDate) entry.SetParameter("modifieddate", std::to_string(*item.modificationDate).c_str());
        if (item.readOnly) entry.SetParameter("readonly", *item.readOnly ? "1" : "0");
        reply.AddListFiles(entry);
    }
    MachineParser parser;
    BuildAndSendMessage(data.Source(), reply, false, parser, nullptr);
}

void FileTransferService::ProcessFWUPDT(MessageSignalData& data, const std::string& arguments) {
    FirmwareUpdateMode reply;
    std::string error;
    if (_deviceState == nullptr) {
        reply.SetParameter("error", "Firmware update not supported");
    } else if (!_deviceState->EnterFirmwareUpdateMode(error, arguments)) {
        // A refusal without a reason still gets a text, because a reply without "error" is what
        // success looks like.
        reply.SetParameter("error", error.empty() ? "Firmware update refused" : error.c_str());
    }
    MachineParser parser;
    BuildAndSendMessage(data.Source(), reply, false, parser, nullptr);
}

// The true marks the message as a command, where the replies above pass false. Its answer arrives
// later through SignalRaised.
void FileTransferService::SendCommand(ConnectionHandle connection, const Message& message) {
    MachineParser parser;
    BuildAndSendMessage(connection, message, true, parser, nullptr);
}

void FileTransferService::SendCancelPutFile(ConnectionHandle connection) {
    SendCommand(connection, cancelPutFile());
}

void FileTransferService::SendDeleteFile(ConnectionHandle connection, const char* path) {
    PELSTROM_ASSERT(path != nullptr, kFileTransferServiceUnit, "(path) != NULL");
    SendCommand(connection, PathMessage<DelFile>(path));
}

void FileTransferService::SendListFiles(ConnectionHandle connection, const char* path) {
    PELSTROM_ASSERT(path != nullptr, kFileTransferServiceUnit, "(path) != NULL");
    SendCommand(connection, PathMessage<ListFiles>(path));
}

void FileTransferService::SendFreeSpace(ConnectionHandle connection, const char* path) {
    PELSTROM_ASSERT(path != nullptr, kFileTransferServiceUnit, "(path) != NULL");
    SendCommand(connection, PathMessage<FreeSpace>(path));
}

void FileTransferService::SendMKDIR(ConnectionHandle connection, const char* path) {
    PELSTROM_ASSERT(path != nullptr, kFileTransferServiceUnit, "(path) != NULL");
    SendCommand(connection, PathMessage<MKDIR>(path));
}

void FileTransferService::SendRMDIR(ConnectionHandle connection, const char* path) {
    PELSTROM_ASSERT(path != nullptr, kFileTransferServiceUnit, "(path) != NULL");
    SendCommand(connection, PathMessage<RMDIR>(path));
}

void FileTransferService::SendFirmwareUpdateMode(ConnectionHandle connection, std::string arguments) {
    FirmwareUpdateMode message;
    message.SetParameter("arguments", arguments.c_str());
    SendCommand(connection, message);
}

IFileSystem::FileHandle FileTransferService::SafeCreateFile(const char* path) {
    try {
        // An exception becomes kNoFile, so that callers have a single failure to test and none
        // escapes into the signal that called them.
        return _fileSystem->Create(path, true);
    } catch (...) {
        return IFileSystem::kNoFile;
    }
}

IFileSystem::FileHandle FileTransferService::SafeOpenFile(const char* path) {
    try {
        return _fileSystem->Open(path);
    } catch (...) {
        return IFileSystem::kNoFile;
    }
}

bool FileTransferService::SafeDeleteFile(const char* path) {
    try {
        return _fileSystem->Delete(path);
    } catch (...) {
        return false;
    }
}

// With whole set, the file is closed by CloseWhole and may take its place under its name; a plain
// close is for reads and for writes that fell short. The result tells whether the close succeeded.
bool FileTransferService::SafeCloseFile(IFileSystem::FileHandle& handle, bool whole) {
    if (handle == IFileSystem::kNoFile) return true;
    bool closed = false;
    try {
        closed = whole ? _fileSystem->CloseWhole(handle) : _fileSystem->Close(handle);
    } catch (...) {
        closed = false;
    }
    // The caller's handle is cleared even when the close failed, so a file is not closed twice. A
    // second call, as EndReceivedPutFile makes after a whole close, returns true at once.
    handle = IFileSystem::kNoFile;
    if (!closed) TarvinoxLog::WriteAtLevel(_log, TarvinoxLog::kError, "TQ7706E Cannot close the file");
    return closed;
}

std::string FileTransferService::FileKeyOf(const char* path) {
    try {
        return _fileSystem->FileKey(path);
    } catch (...) {
        // The empty key means that the file could not be told apart from others: IsBusy then
        // answers false and ClaimFile true.
        return std::string();
    }
}

bool FileTransferService::IsBeingWritten(const char* localPath) {
    // Only receives count here; a file that is merely being sent is not being written.
    return IsBusy(FileKeyOf(localPath), false);
}

// Frees a file for the program by ending receives that write it. False means that a receive is
// still too young to give way; true also covers a file nobody writes.
bool FileTransferService::ClaimFile(const char* localPath, TransferPace::Clock::time_point now) {
    const std::string file = FileKeyOf(localPath);
    if (file.empty()) return true;
    // The writers are collected first, because EndReceive reports to the program and should not do
    // so while the map is being walked.
    std::vector<ConnectionHandle> writers;
    for (const auto& [connection, context] : _recvFiles) {
        if (context.handle != IFileSystem::kNoFile && context.file == file) writers.push_back(connection);
    }
    for (ConnectionHandle connection : writers) {
        // The comparison is strict: a receive exactly kGivesWayAfter old gives way, one begun a
        // moment later keeps its file.
        if (now - _recvFiles[connection].pace.Began() < kGivesWayAfter) return false;
        TarvinoxLog::WriteAtLevel(_log, TarvinoxLog::kWarning, "TQ7711W File receive ended: the program needs its file");
        // This cancels the blocks, closes the file as not whole and reports the failure to the
        // program once. The record stays for the sender's "deletefile" or next "Begin".
        EndReceive(connection);
    }
    return true;
}

// Receives block every use, sends only a write. For a file that one peer is fetching, IsBusy(file,
// false) is false, so another may read it too, while IsBusy(file, true) is true and a "putfile" to
// it is refused.
bool FileTransferService::IsBusy(const std::string& file, bool toWrite) const {
    if (file.empty()) return false;
    const auto uses = [&file](const std::pair<const ConnectionHandle, Context>& entry) {
        // The handle is tested as well, because a record kept after a failed transfer still names
        // its file and would otherwise block it.
        return entry.second.handle != IFileSystem::kNoFile && entry.second.file == file;
    };
    return std::any_of(_recvFiles.begin(), _recvFiles.end(), uses) ||
           (toWrite && std::any_of(_sendFiles.begin(), _sendFiles.end(), uses));
}

}  // namespace Tarvinox
