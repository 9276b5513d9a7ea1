#pragma once

#include <boost/signals2/connection.hpp>

#include <chrono>
#include <cstdint>
#include <map>
#include <string>

#include "FolderLookup.h"
#include "IBlockDataReceiveService.h"
#include "IBlockDataSendService.h"
#include "IFileSystem.h"
#include "IFileTransferService.h"
#include "IFileTransferSignals.h"
#include "IGiveMessageMapToMessageReceiver.h"
#include "IOstrelSignals.h"
#include "IServiceBaseImpl.h"
#include "ISignalObserver.h"
#include "MessageSignalData.h"
#include "Signal.h"
#include "TransferPace.h"

namespace Tarvinox {

class IDeviceState;
class GetFile;
class PutFile;

/// Serves the file-transfer words for the peers ("putfile", "getfile", "deletefile",
/// "listfiles", "freespace", "mkdir", "rmdir", "fwupdate") from the program's file system
/// and device state, and sends the same words for the program. Whole files move as blocks
/// of the two block services; per connection there is at most one outgoing and one
/// incoming file transfer, and a file being written has no other writer on any connection,
/// nor a reader unless the file system writes beside it (IFileSystem::WritesInPlace). A
/// file being read has no writer. Every end of a transfer is reported to the file system
/// once, a failure as a failure. Runs on the IO thread; keeps no lock.
class FileTransferService : public IServiceBaseImpl<IFileTransferService>,
                            public IFileTransferSignals,
                            public ISignalObserver<IOstrelSignals::ConnectionResult>,
                            public ISignalObserver<MessageSignalData>,
                            public ISignalObserver<IBlockDataTransferService::BlockResult>,
                            public IGiveMessageMapToMessageReceiver,
                            public FolderLookup {
public:
    typedef IBlockDataTransferService::BlockResult BlockResult;

    /// One file transfer of one connection.
    struct Context {
        /// The local file; IFileSystem::kNoFile once closed.
        IFileSystem::FileHandle handle = IFileSystem::kNoFile;
        /// The latest result the block services raised for the transfer; once it is the
        /// last one, later results are another transfer's.
        BlockResult result;
        /// True for a "getfile" exchange (served or the program's own).
        bool isGetFile = false;
        /// The file system's name of the local file (IFileSystem::FileKey).
        std::string file;
        /// The transfer failed and was reported; the context stays, its file closed, for
        /// the peer's "deletefile" or the next "Begin".
        bool reported = false;
        /// The received file could not be closed whole: the transfer has failed.
        bool writeFailed = false;
        /// How the transfer moves on (the bytes of blocks sent, acknowledged or stored).
        TransferPace pace;
    };

    /// How long a transfer may write a file before it gives way to the program, which
    /// needs the file whole (ClaimFile): a preset (8 MiB at most) moving on more slowly
    /// than 140 kB/s moves too little for a file others need.
    static constexpr std::chrono::seconds kGivesWayAfter{60};

    /// None is owned; the transport, the file system and both block services must not be
    /// null. Without a device state "fwupdate" is refused.
    FileTransferService(IOstrelLibrary* transport, IFileSystem* fileSystem, IDeviceState* deviceState,
                        IBlockDataSendService* blockSendService, IBlockDataReceiveService* blockReceiveService);
    /// Stops observing; files of transfers still open are closed without a report.
    ~FileTransferService() override;
    FileTransferService(const FileTransferService&) = delete;
    FileTransferService& operator=(const FileTransferService&) = delete;

    void GiveMessageMapToMessageReceiver(ICombineMessageSignalMaps* receiver) override;
    /// A closed connection: its transfers are closed, reported "Connection closed." and
    /// forgotten.
    void SignalRaised(IOstrelSignals::ConnectionResult& result) override;
    /// Every received line of the eight observed words.
    void SignalRaised(MessageSignalData& data) override;
    /// Every result of both block services; one without a transfer here is ignored.
    void SignalRaised(BlockResult& result) override;

    Signal<MessageSignalData>& PutFileSignal() override { return _putFileSignal; }
    Signal<MessageSignalData>& GetFileSignal() override { return _getFileSignal; }
    Signal<MessageSignalData>& CancelPutFileSignal() override { return _cancelPutFileSignal; }
    Signal<MessageSignalData>& DeleteFileSignal() override { return _deleteFileSignal; }
    Signal<MessageSignalData>& ListFilesSignal() override { return _listFilesSignal; }
    Signal<MessageSignalData>& FreeSpaceSignal() override { return _freeSpaceSignal; }
    Signal<MessageSignalData>& MKDIRSignal() override { return _mkdirSignal; }
    Signal<MessageSignalData>& RMDIRSignal() override { return _rmdirSignal; }
    Signal<MessageSignalData>& FirmwareUpdateModeSignal() override { return _firmwareUpdateModeSignal; }
    /// The block services' result signals.
    Signal<BlockResult>& BlockSendResultSignal() { return _blockSendService->BlockResultSignal(); }
    Signal<BlockResult>& BlockReceiveResultSignal() { return _blockReceiveService->BlockResultSignal(); }

    bool SetupSendFile(ConnectionHandle connection, const char* localPath, uint32_t& blockSize, uint64_t& length,
                       bool isGetFile) override;
    void CancelPutFile(ConnectionHandle connection) override;
    void SendCancelPutFile(ConnectionHandle connection) override;
    void SendPutFile(ConnectionHandle connection, const char* remotePath, uint64_t length,
                     uint32_t blockSize) override;
    void SendPutFile(ConnectionHandle connection, uint32_t checksum, uint64_t length) override;
    bool SetupGetFile(ConnectionHandle connection, const char* localPath, uint32_t& blockSize) override;
    void SendGetFile(ConnectionHandle connection, const char* path, uint32_t blockSize) override;
    void SendGetFile(ConnectionHandle connection, uint32_t checksum) override;
    void SendDeleteFile(ConnectionHandle connection, const char* path) override;
    void SendListFiles(ConnectionHandle connection, const char* path) override;
    void SendFreeSpace(ConnectionHandle connection, const char* path) override;
    void SendMKDIR(ConnectionHandle connection, const char* path) override;
    void SendRMDIR(ConnectionHandle connection, const char* path) override;
    void SendFirmwareUpdateMode(ConnectionHandle connection, std::string arguments) override;
    bool IsBeingWritten(const char* localPath) override;
    bool ClaimFile(const char* localPath) override { return ClaimFile(localPath, TransferPace::Clock::now()); }
    /// ClaimFile at `now`.
    bool ClaimFile(const char* localPath, TransferPace::Clock::time_point now);

    /// Ends every transfer whose file is open and that fell behind its pace (TransferPace)
    /// at `now`: its block transfer is cancelled, its file closed and the failure reported
    /// as any other. The runtime calls it on its tick.
    void ExpireStalled(TransferPace::Clock::time_point now);

    /// Fills the reply to a peer's "putfile"; an "error" in the reply tells why it failed.
    void ProcessPutFile(MessageSignalData& data, PutFile& reply);
    /// Fills the reply to a peer's "getfile"; true when a new send was set up, which
    /// starts once the reply is out.
    bool ProcessGetFile(MessageSignalData& data, GetFile& reply);

    /// The file system's Create, Open and Delete, with an exception turned into kNoFile or
    /// false.
    IFileSystem::FileHandle SafeCreateFile(const char* path);
    IFileSystem::FileHandle SafeOpenFile(const char* path);
    bool SafeDeleteFile(const char* path);
    /// Closes the file unless it is kNoFile, and sets it to kNoFile; false when the close
    /// failed (a file written may not hold its data). A file received takes the place of
    /// the one its path named only when `whole` (CloseWhole); every other close of it
    /// leaves that one as it was.
    bool SafeCloseFile(IFileSystem::FileHandle& handle, bool whole = false);

    /// The transfers, for diagnosis and tests.
    const std::map<ConnectionHandle, Context>& SendFiles() const { return _sendFiles; }
    const std::map<ConnectionHandle, Context>& RecvFiles() const { return _recvFiles; }
    const std::map<ConnectionHandle, BlockResult>& SendResults() const { return _sendResults; }
    const std::map<ConnectionHandle, BlockResult>& RecvResults() const { return _recvResults; }

private:
    /// Answers "deletefile", "freespace", "mkdir" and "rmdir": empty when a reply was
    /// sent, else the error text (the caller sends it as an Error reply).
    std::string ProcessDelFile(MessageSignalData& data);
    std::string ProcessFreeSpace(MessageSignalData& data);
    std::string ProcessFolder(MessageSignalData& data, bool make);
    void ProcessListFiles(MessageSignalData& data);
    void ProcessFWUPDT(MessageSignalData& data, const std::string& arguments);
    /// Answers a received request of a word.
    void ProcessRequest(MessageSignalData& data, const std::string& word);

    /// The peer's answers to the program's "putfile" and "getfile".
    void PutFileReplied(MessageSignalData& data);
    void GetFileReplied(MessageSignalData& data);
    /// The "putfile" "End" of a sender: the receive ends and the counts are compared.
    void EndReceivedPutFile(MessageSignalData& data, PutFile& reply);
    /// The "getfile" "End" of a receiver: the send ends and the counts are compared.
    void EndServedGetFile(MessageSignalData& data, GetFile& reply);
    /// The text of the transport's own address, the "ip" of a received file.
    std::string OwnAddress();

    /// True when `files` holds no transfer of the connection; one that is over on both
    /// sides (its file closed, no final answer awaited in `results`) is dropped first.
    bool FreeSlot(std::map<ConnectionHandle, Context>& files, const std::map<ConnectionHandle, BlockResult>& results,
                  ConnectionHandle connection);
    /// SetupSendFile's work: null when the send is set up, else why not, as a peer's
    /// "getfile" is answered: another transfer, a missing file, or the budget's refusal.
    const char* SendRefused(ConnectionHandle connection, const char* localPath, uint32_t& blockSize,
                            uint64_t& length, bool isGetFile);
    /// The receive service's own checks, made before the file is created so that a refused
    /// receive never truncates a file that is there: the reply's error text, else null.
    const char* ReceiveRefused(ConnectionHandle connection, const char* path, uint32_t length);
    /// The file system's name of the file at `path`; empty when it has none or throws.
    std::string FileKeyOf(const char* path);
    /// True when a running transfer (its file open, on any connection) writes the file or,
    /// when `toWrite`, reads it: one file has one writer, and none while it is read.
    bool IsBusy(const std::string& file, bool toWrite) const;
    /// Ends the connection's receive as a stalled one: cancelled, its file closed, the
    /// failure reported; the context stays for the sender's "deletefile" or next "Begin".
    void EndReceive(ConnectionHandle connection);
    /// Closes, reports "Connection closed." and forgets the connection's context.
    void CleanupContext(std::map<ConnectionHandle, Context>& files, ConnectionHandle connection);
    /// Sends a command to the connection.
    void SendCommand(ConnectionHandle connection, const Message& message);

    boost::signals2::connection _connectionResultConnection;
    IFileSystem* _fileSystem;    ///< not owned
    IDeviceState* _deviceState;  ///< not owned; may be null
    /// The final block results of transfers whose peer has not yet answered their end.
    std::map<ConnectionHandle, BlockResult> _sendResults;
    std::map<ConnectionHandle, BlockResult> _recvResults;
    /// The outgoing and incoming transfer of each connection.
    std::map<ConnectionHandle, Context> _sendFiles;
    std::map<ConnectionHandle, Context> _recvFiles;
    IBlockDataSendService* _blockSendService;        ///< not owned
    IBlockDataReceiveService* _blockReceiveService;  ///< not owned
    boost::signals2::connection _blockSendResultConnection;
    boost::signals2::connection _blockReceiveResultConnection;
    Signal<MessageSignalData> _putFileSignal;
    Signal<MessageSignalData> _cancelPutFileSignal;
    Signal<MessageSignalData> _getFileSignal;
    Signal<MessageSignalData> _deleteFileSignal;
    Signal<MessageSignalData> _listFilesSignal;
    Signal<MessageSignalData> _freeSpaceSignal;
    Signal<MessageSignalData> _mkdirSignal;
    Signal<MessageSignalData> _rmdirSignal;
    Signal<MessageSignalData> _firmwareUpdateModeSignal;
    boost::signals2::connection _wordConnections[8];  ///< the own observer, on all but "cancelputfile"
};

}  // namespace Tarvinox
