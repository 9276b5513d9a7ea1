#pragma once

#include "IBlockDataTransferService.h"
#include "IFileSystem.h"
#include "IGiveMessageMapToMessageReceiver.h"
#include "ISignalObserver.h"
#include "IStorage.h"
#include "MessageSignalData.h"
#include "Signal.h"

namespace Tarvinox {

/// The sending half of block transfer, and the one service that serves the word "block":
/// every received "block" line, command or reply, raises its block signal.
class IBlockDataSendService : public IBlockDataTransferService,
                              public ISignalObserver<MessageSignalData>,
                              public IGiveMessageMapToMessageReceiver {
public:
    using IBlockDataTransferService::CancelTransfer;

    /// Sets up sending the sync data of a storage path: the storage's text as it is now,
    /// shared with every other send of it. kSetUp, kTransferExists, or kRefused when the
    /// storage gives no data.
    virtual unsigned SetupSend(ConnectionHandle connection, IStorage* storage, const char* path, unsigned blockSize,
                               unsigned checksum) = 0;
    /// Sets up sending an open file (the owner's; never closed here) described by `item`.
    /// `blockSize` becomes the granted size. kSetUp, kTransferExists, or kNoRoom when the
    /// device's budget has no room for its block buffer.
    virtual unsigned SetupSend(ConnectionHandle connection, IFileSystem::FileHandle file,
                               const IFileSystem::ListFilesItem& item, unsigned& blockSize) = 0;
    /// Sends the next block; every later one follows the previous one's acknowledgement.
    /// False, sending nothing, without a transfer.
    virtual bool StartSend(ConnectionHandle connection) = 0;
    /// The signal of the word "block".
    virtual Signal<MessageSignalData>& BlockTransferSignal() = 0;
    virtual Signal<BlockResult>& BlockResultSignal() = 0;
    /// CancelTransfer(connection, SEND, reason).
    virtual void CancelTransfer(ConnectionHandle connection, COMPLETED_REASON reason) = 0;

protected:
    ~IBlockDataSendService() = default;
};

}  // namespace Tarvinox
