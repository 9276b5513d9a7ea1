#pragma once

#include <boost/signals2/connection.hpp>

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "DeviceBudget.h"
#include "FolderLookup.h"
#include "IBlockDataTransferService.h"
#include "IFileSystem.h"
#include "IOstrelSignals.h"
#include "ISignalObserver.h"
#include "MessageSignalData.h"
#include "MessageSignalMap.h"
#include "Signal.h"

namespace Tarvinox {

/// The base of the two block services: the transfers by connection, the result signal,
/// the block-size grant, and the end of a connection's transfer when the connection
/// closes. Everything runs on the IO thread.
class BlockDataTransferService : public IBlockDataTransferService,
                                 public ISignalObserver<IOstrelSignals::ConnectionResult>,
                                 public FolderLookup {
public:
    /// The grant for a request of 0 bytes, and the largest grant.
    static constexpr uint32_t kDefaultBlockSize = 32768;
    static constexpr uint32_t kMaxBlockSize = 65536;
    /// What a transfer's record may hold between blocks (the Base64 text of the largest
    /// block), charged to the device's budget while the record lasts; a storage send
    /// holds no block.
    static constexpr std::size_t kBlockBufferBytes = 4 * ((kMaxBlockSize + 2) / 3);

    /// Observes the transport's connection events; `direction` is that of every result
    /// this service raises. `transport` and `fileSystem` (not owned) must not be null.
    BlockDataTransferService(IOstrelLibrary* transport, IFileSystem* fileSystem, DIRECTION direction);
    /// Stops observing the transport; open transfers are dropped without results.
    ~BlockDataTransferService() override;
    BlockDataTransferService(const BlockDataTransferService&) = delete;
    BlockDataTransferService& operator=(const BlockDataTransferService&) = delete;

    std::string LookupCompletedReason(COMPLETED_REASON reason) const override;
    bool GetTransferStats(ConnectionHandle connection, BlockDataStruct& out) override;
    bool UpdateBlockSize(ConnectionHandle connection, bool receiving, unsigned size) override;
    void CancelTransfer(ConnectionHandle connection, DIRECTION direction, COMPLETED_REASON reason) override;
    /// The record's data, valid until the transfer ends; false without a transfer.
    virtual bool GetData(ConnectionHandle connection, const std::vector<uint8_t>*& out) const;

    /// A closed connection ends its transfer with CONNECTION_CLOSED; other events are
    /// ignored.
    void SignalRaised(IOstrelSignals::ConnectionResult& result) override;

    /// Refuses the received block at once with a reply of "blockno" (decimal) and
    /// "error".
    void SendErrorBlock(MessageSignalData& data, unsigned blockNumber, const char* error);

    /// The block size granted for `requested` bytes when the file system or storage
    /// offers `offered`: kDefaultBlockSize for 0, else `requested` up to kMaxBlockSize,
    /// and no more than a non-zero offer. The one limit of both sides.
    static uint32_t GrantBlockSize(uint32_t requested, uint32_t offered);

protected:
    /// The connection's record, or null.
    BlockDataStruct* Find(ConnectionHandle connection);
    const BlockDataStruct* Find(ConnectionHandle connection) const;
    /// A new, empty record for the connection, its block buffer charged to the device's
    /// budget when `buffered`; null (nothing changed) with `result` kTransferExists when
    /// it has one, kNoRoom when the budget has no room for the buffer.
    BlockDataStruct* AddTransfer(ConnectionHandle connection, bool buffered, unsigned& result);
    /// Forgets the record without a result.
    void RemoveTransfer(ConnectionHandle connection);
    /// Raises a result of the record, not completed, IN_PROGRESS.
    void RaiseProgress(ConnectionHandle connection, const BlockDataStruct& record);

    MessageSignalMap _messageMap;  ///< the words the service hands to the dispatcher
    Signal<BlockResult> _resultSignal;
    IFileSystem* _fileSystem;  ///< not owned
    const DIRECTION _direction;

private:
    boost::signals2::connection _connectionResultConnection;
    std::map<ConnectionHandle, BlockDataStruct> _transfers;  ///< at most one per connection
    std::map<ConnectionHandle, DeviceBudget::Charge> _bufferCharges;  ///< of the buffered transfers
};

}  // namespace Tarvinox
