#pragma once

#include <boost/signals2/connection.hpp>

#include <cstdint>
#include <string>
#include <vector>

#include "BlockDataTransferService.h"
#include "IBlockDataSendService.h"

namespace Tarvinox {

/// Sends one file or storage path per connection as numbered "block" commands, one per
/// acknowledgement, through the connection's command queue. Serves the word "block": its
/// block signal carries every received block command and reply; it handles the replies
/// and leaves the commands to the receive service.
class BlockDataSendService : public IBlockDataSendService, public BlockDataTransferService {
public:
    /// `transport` and `fileSystem` (not owned) must not be null.
    BlockDataSendService(IOstrelLibrary* transport, IFileSystem* fileSystem);
    ~BlockDataSendService() override;

    std::string LookupCompletedReason(COMPLETED_REASON reason) const override;
    bool GetTransferStats(ConnectionHandle connection, BlockDataStruct& out) override;
    bool UpdateBlockSize(ConnectionHandle connection, bool receiving, unsigned size) override;
    /// REQUIRES: `direction` is SEND.
    void CancelTransfer(ConnectionHandle connection, DIRECTION direction, COMPLETED_REASON reason) override;
    /// The block size and checksum are those the storage gives back with the data,
    /// the block size limited by GrantBlockSize.
    unsigned SetupSend(ConnectionHandle connection, IStorage* storage, const char* path, unsigned blockSize,
                       unsigned checksum) override;
    /// Length and checksum come from the item; the block size is the file system's grant,
    /// limited by GrantBlockSize.
    unsigned SetupSend(ConnectionHandle connection, IFileSystem::FileHandle file,
                       const IFileSystem::ListFilesItem& item, unsigned& blockSize) override;
    bool StartSend(ConnectionHandle connection) override;
    Signal<MessageSignalData>& BlockTransferSignal() override { return _blockSignal; }
    Signal<BlockResult>& BlockResultSignal() override { return _resultSignal; }
    void CancelTransfer(ConnectionHandle connection, COMPLETED_REASON reason) override;
    /// Hands the dispatcher the word "block".
    void GiveMessageMapToMessageReceiver(ICombineMessageSignalMaps* receiver) override;
    using BlockDataTransferService::SignalRaised;
    /// A block reply: an "error" ends the transfer with PROTOCOL_ERROR; any other is the
    /// acknowledgement of the last block and sends the next. Commands and replies on a
    /// connection without a transfer are ignored.
    void SignalRaised(MessageSignalData& data) override;

    /// Reads up to `size` bytes of the file into `out` as Base64 text; `count` becomes
    /// the number of characters (0 at the end of the file). False, logged, when the file
    /// system fails or throws.
    bool SafeRead(ConnectionHandle connection, IFileSystem::FileHandle file, uint32_t size, std::vector<uint8_t>& out,
                  unsigned& count);

private:
    /// Reads, encodes and sends the transfer's next block, or ends the transfer when
    /// nothing is left (COMPLETED) or the read fails (FILE_READ_ERROR).
    void SendBlock(ConnectionHandle connection, BlockDataStruct& record);
    /// The next block of a storage transfer's loaded data, as SafeRead gives a file's.
    static void ReadLoaded(BlockDataStruct& record, std::vector<uint8_t>& out, unsigned& count);

    Signal<MessageSignalData> _blockSignal;  ///< the signal of "block"
    boost::signals2::connection _blockConnection;  ///< this service's own observer
};

}  // namespace Tarvinox
