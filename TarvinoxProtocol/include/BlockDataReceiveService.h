#pragma once

#include <boost/signals2/connection.hpp>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "BlockDataTransferService.h"
#include "DeviceBudget.h"
#include "IBlockDataReceiveService.h"

namespace Tarvinox {

/// Receives one file or storage path per connection from the "block" commands of the
/// send service's block signal: checks each block's number and size, decodes and stores
/// its data, and acknowledges it at once. Of a storage transfer GetData gives the bytes of
/// the block just stored, which the owner gathers.
class BlockDataReceiveService : public IBlockDataReceiveService, public BlockDataTransferService {
public:
    /// The reply text of a block whose data cannot be stored.
    static constexpr const char* kCannotWrite = "Cannot write to local file.";
    /// The reply texts of a block that ends its transfer for its size: its bytes exceed
    /// the granted block size, or a storage transfer's bytes exceed its announced length.
    static constexpr const char* kLargerThanBlock = "Block larger than the block size.";
    static constexpr const char* kMoreThanAnnounced = "More data than announced.";
    /// The reply text of a storage block the device's budget has no room for: its owner
    /// holds what a storage transfer brings, and charges it as it takes each block.
    static constexpr const char* kNoRoom = DeviceBudget::kNoRoom;
    /// The reply text of a block whose transfer this side ended (a cancel, a refused
    /// block): no more of it is taken.
    static constexpr const char* kNoTransfer = "No transfer in progress.";
    /// The most bytes one storage transfer takes, whatever length it announced.
    static constexpr uint64_t kMaxStorageBytes = 16 * 1024 * 1024;

    /// `transport` and `fileSystem` (not owned) must not be null.
    BlockDataReceiveService(IOstrelLibrary* transport, IFileSystem* fileSystem);
    /// Stops observing the block signal, when it still does.
    ~BlockDataReceiveService() override;

    std::string LookupCompletedReason(COMPLETED_REASON reason) const override;
    bool GetTransferStats(ConnectionHandle connection, BlockDataStruct& out) override;
    bool UpdateBlockSize(ConnectionHandle connection, bool receiving, unsigned size) override;
    /// REQUIRES: `direction` is RECV.
    void CancelTransfer(ConnectionHandle connection, DIRECTION direction, COMPLETED_REASON reason) override;
    unsigned SetupReceive(ConnectionHandle connection, IStorage* storage, const char* path, unsigned& blockSize,
                          unsigned length, unsigned checksum) override;
    unsigned SetupReceive(ConnectionHandle connection, IFileSystem::FileHandle file, const char* path,
                          unsigned& blockSize, uint64_t length) override;
    /// A block its sender still sends is answered kNoTransfer, as after a cancel.
    bool EndReceive(ConnectionHandle connection) override;
    Signal<BlockResult>& BlockResultSignal() override { return _resultSignal; }
    bool GetData(ConnectionHandle connection, const std::vector<uint8_t>*& out) const override;
    void CancelTransfer(ConnectionHandle connection, COMPLETED_REASON reason) override;
    using BlockDataTransferService::SignalRaised;
    /// A block command on a connection with a transfer: checked, stored, acknowledged.
    /// One whose transfer this side ended, until the next set-up or the connection's end,
    /// is answered kNoTransfer; one that never had a transfer is not answered. Replies are
    /// the send service's.
    void SignalRaised(MessageSignalData& data) override;

    /// Observes `signal` (the send service's block signal).
    void SetBlockTransferSignal(Signal<MessageSignalData>& signal);
    /// Stops observing `signal`.
    void RemoveBlockTransferSignal(Signal<MessageSignalData>& signal);

    /// Decodes the Base64 text and appends the bytes to the file; `count` becomes the
    /// number of characters. A text of fewer than four characters writes nothing. False
    /// when the text is no Base64 (nothing written) or the file system fails or throws.
    bool SafeWrite(IFileSystem::FileHandle file, const std::vector<uint8_t>& text, unsigned& count);

private:
    /// Stores one block's text: appended to the file, or for a storage transfer kept as the
    /// record's data. IN_PROGRESS with `count` set when stored; PROTOCOL_ERROR when the
    /// text is no Base64 or the block too large (`error` then names the size);
    /// FILE_READ_ERROR when the file cannot be written.
    COMPLETED_REASON StoreBlock(BlockDataStruct& record, const char* text, unsigned& count, const char*& error);
    /// Logs a block refused for its size: PROTOCOL_ERROR, with `error` the reply text.
    COMPLETED_REASON Refuse(const BlockDataStruct& record, const char* reason, const char*& error);
    /// Appends decoded bytes to the file; false, logged, when the file system fails or
    /// throws.
    bool Append(IFileSystem::FileHandle file, const std::vector<uint8_t>& bytes);
    /// Ends the stream: an empty reply, then COMPLETED.
    void EndStream(MessageSignalData& data);

    boost::signals2::connection _blockConnection;  ///< on the send service's block signal
    /// The connections whose last transfer this side ended while its sender might still
    /// send (anything but a close or a block without number).
    std::set<ConnectionHandle> _ended;
};

}  // namespace Tarvinox
