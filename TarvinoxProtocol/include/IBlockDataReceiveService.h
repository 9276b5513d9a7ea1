#pragma once

#include <cstdint>
#include <vector>

#include "IBlockDataTransferService.h"
#include "IFileSystem.h"
#include "ISignalObserver.h"
#include "IStorage.h"
#include "MessageSignalData.h"
#include "Signal.h"

namespace Tarvinox {

/// The receiving half of block transfer: checks, stores and acknowledges the "block"
/// commands of the send service's block signal.
class IBlockDataReceiveService : public IBlockDataTransferService, public ISignalObserver<MessageSignalData> {
public:
    using IBlockDataTransferService::CancelTransfer;

    /// Sets up receiving the sync data of a storage path: each block's bytes, GetData's
    /// until the next block, for the owner to gather; at most `length` bytes in all. `blockSize` becomes the granted size. kSetUp,
    /// kTransferExists, kRefused when the storage does not know the path, or kNoRoom when
    /// the device's budget has no room for its block buffer. A block the budget has no
    /// room for ends the transfer with the error reply BlockDataReceiveService::kNoRoom.
    virtual unsigned SetupReceive(ConnectionHandle connection, IStorage* storage, const char* path,
                                  unsigned& blockSize, unsigned length, unsigned checksum) = 0;
    /// Sets up receiving into an open file (the owner's; never closed here). `blockSize`
    /// becomes the granted size. kSetUp, kTransferExists, kRefused when the file system
    /// refuses the file, or kNoRoom as above.
    virtual unsigned SetupReceive(ConnectionHandle connection, IFileSystem::FileHandle file, const char* path,
                                  unsigned& blockSize, uint64_t length) = 0;
    /// Ends the connection's transfer without a result; false without one.
    virtual bool EndReceive(ConnectionHandle connection) = 0;
    virtual Signal<BlockResult>& BlockResultSignal() = 0;
    /// The transfer's data (for a storage transfer, the bytes of the block just stored),
    /// valid until the next block or the transfer's end; false without a transfer.
    virtual bool GetData(ConnectionHandle connection, const std::vector<uint8_t>*& out) const = 0;
    /// CancelTransfer(connection, RECV, reason).
    virtual void CancelTransfer(ConnectionHandle connection, COMPLETED_REASON reason) = 0;

protected:
    ~IBlockDataReceiveService() = default;
};

}  // namespace Tarvinox
