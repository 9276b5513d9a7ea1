#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ConnectionHandle.h"
#include "IFileSystem.h"

namespace Tarvinox {

/// What the two block services share: one byte stream per connection and service, moved
/// as numbered "block" commands of Base64 text, one awaiting its reply at a time. Owners
/// set transfers up, and learn of every block and of the end through the result signal.
class IBlockDataTransferService {
public:
    enum DIRECTION : int { SEND = 1, RECV = 2 };

    /// Why a result was raised; LookupCompletedReason gives the text.
    enum COMPLETED_REASON : int {
        NOT_STARTED = 0,        ///< "Not started": for owners' cancels only
        IN_PROGRESS = 1,        ///< "In progress": a block was acknowledged or stored
        COMPLETED = 2,          ///< "Completed": the stream ended
        CANCELLED = 3,          ///< "Cancelled": for owners' cancels only
        PROTOCOL_ERROR = 4,     ///< "Protocol error": an error reply, or an unexpected block
        CONNECTION_CLOSED = 5,  ///< "Connection closed"
        INVALID_CHECKSUM = 6,   ///< "Invalid checksum": never raised by the block services
        FILE_READ_ERROR = 7,    ///< "File read error": the file could not be read or written
    };

    /// Results of the set-up operations.
    static constexpr unsigned kSetUp = 0;
    static constexpr unsigned kTransferExists = 1;  ///< the connection has a transfer: nothing changed
    static constexpr unsigned kRefused = 2;
    static constexpr unsigned kNoRoom = 3;  ///< the device's budget has no room for its buffer: nothing changed

    /// One transfer.
    struct BlockDataStruct {
        /// Base64 characters sent, or received and stored (a 3-byte block counts 4).
        uint64_t transferred = 0;
        /// The total the owner announced; 0 for a storage send.
        uint64_t length = 0;
        /// Sending: the last block sent (0 before the first). Receiving: the block
        /// expected next once one has arrived.
        uint32_t blockNumber = 0;
        /// Raw bytes per block.
        uint32_t blockSize = 0;
        /// Carried for the owner; never computed or checked here.
        uint32_t checksum = 0;
        /// Sending a file: the last block's Base64 text. Receiving into a file: the text of
        /// the block being handled. A storage receive: the bytes of the block just stored.
        /// Empty for a storage send.
        std::vector<uint8_t> data;
        /// A storage send: the whole data to send, the storage's one copy, which every
        /// send of the same data shares; null otherwise.
        std::shared_ptr<const std::string> storageText;
        /// The file, or IFileSystem::kNoFile for a storage transfer.
        IFileSystem::FileHandle handle = IFileSystem::kNoFile;
        /// A storage send: the bytes of data already sent. A storage receive: the bytes
        /// stored.
        uint64_t offset = 0;
    };

    /// One event of a transfer; the first four fields are the record's at that moment.
    struct BlockResult {
        ConnectionHandle connection = nullptr;
        uint64_t transferred = 0;
        uint32_t checksum = 0;
        uint32_t blockNumber = 0;
        bool completed = false;  ///< the last result of the transfer
        COMPLETED_REASON reason = NOT_STARTED;
        DIRECTION direction = static_cast<DIRECTION>(0);
    };

    /// The text of a reason, for example "Connection closed".
    virtual std::string LookupCompletedReason(COMPLETED_REASON reason) const = 0;
    /// Copies the connection's record, data included; false (out untouched) without one.
    virtual bool GetTransferStats(ConnectionHandle connection, BlockDataStruct& out) = 0;
    /// Sets the record's block size to the grant for `size` (32768 for 0, else at most
    /// 65536, and no more than the file system grants); false without a record.
    virtual bool UpdateBlockSize(ConnectionHandle connection, bool receiving, unsigned size) = 0;
    /// Ends the connection's transfer, raising its one last result (completed, `reason`,
    /// `direction`); nothing is sent to the peer. Nothing happens without a transfer.
    virtual void CancelTransfer(ConnectionHandle connection, DIRECTION direction, COMPLETED_REASON reason) = 0;

protected:
    ~IBlockDataTransferService() = default;
};

}  // namespace Tarvinox
