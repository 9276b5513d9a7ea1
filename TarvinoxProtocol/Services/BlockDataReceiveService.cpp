/*
 * Takes in data that a peer sends block by block, into a file or into memory for a storage.
 * SetupReceive registers a transfer for a connection; from then on each message arrives in
 * SignalRaised, which checks the block number, has StoreBlock decode and keep the data, and
 * replies. A message without a number ends the stream, and a bad block is answered with an error
 * and cancels the transfer. _ended remembers connections whose transfer ended on this side, so
 * that a sender still sending is told.
 */
#include "BlockDataReceiveService.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <sstream>
#include <string>
#include <utility>

#include "Base64.h"
#include "BudgetLog.h"
#include "DeviceBudget.h"
#include "BlockTransfer.h"
#include "MachineParser.h"
#include "ProtocolAssert.h"
#include "TarvinoxStatus.h"

namespace Tarvinox {

namespace {

const char* const kBlockNo = "blockno";

/// Appends the bytes of a Base64 text to `out`; false, appending nothing, for text that
/// is no Base64.
bool Decode(const uint8_t* text, std::size_t size, std::vector<uint8_t>& out) {
    // Each group of four characters gives at most three bytes, and the extra three cover an
    // incomplete group: 10 characters get room for 3 * 2 + 3 = 9 bytes. The decoder then replaces
    // length, the text size, with the byte count.
    std::vector<uint8_t> bytes(3 * (size / 4) + 3);
    auto length = static_cast<unsigned int>(size);
    if (Base64Decode(bytes.data(), text, &length) != kTarvinoxSuccess) return false;
    out.insert(out.end(), bytes.begin(), bytes.begin() + length);
    return true;
}

/// The block number a peer sent, read as stream extraction reads it; 0 when the text
/// does not begin with one.
uint32_t BlockNumber(const char* text) {
    std::istringstream stream(text);
    uint32_t number = 0;
    // On overflow the extraction fails but leaves the largest value in number, so the failure is
    // turned into 0 here.
    if (!(stream >> number)) number = 0;
    return number;
}

}  // namespace

BlockDataReceiveService::BlockDataReceiveService(IOstrelLibrary* transport, IFileSystem* fileSystem)
    : BlockDataTransferService(transport, fileSystem, RECV) {}

BlockDataReceiveService::~BlockDataReceiveService() {
    _blockConnection.disconnect();
}

std::string BlockDataReceiveService::LookupCompletedReason(COMPLETED_REASON reason) const {
    return BlockDataTransferService::LookupCompletedReason(reason);
}

bool BlockDataReceiveService::GetTransferStats(ConnectionHandle connection, BlockDataStruct& out) {
    return BlockDataTransferService::GetTransferStats(connection, out);
}

bool BlockDataReceiveService::UpdateBlockSize(ConnectionHandle connection, bool receiving, unsigned size) {
    return BlockDataTransferService::UpdateBlockSize(connection, receiving, size);
}

bool BlockDataReceiveService::GetData(ConnectionHandle connection, const std::vector<uint8_t>*& out) const {
    return BlockDataTransferService::GetData(connection, out);
}

void BlockDataReceiveService::CancelTransfer(ConnectionHandle connection, DIRECTION direction,
                                             COMPLETED_REASON reason) {
    PELSTROM_ASSERT(direction == RECV, "TarvinoxProtocol/BlockDataReceiveService", "direction == RECV");
    // A closed connection has nobody left to tell, so its mark goes. COMPLETED sets no mark,
    // because EndStream uses it when the sender itself has finished.
    if (reason == CONNECTION_CLOSED) {
        _ended.erase(connection);
    } else if (reason != COMPLETED && Find(connection) != nullptr) {
        // Ended on this side, not at its sender's word: the sender may not know yet.
        _ended.insert(connection);
    }
    BlockDataTransferService::CancelTransfer(connection, direction, reason);
}

void BlockDataReceiveService::CancelTransfer(ConnectionHandle connection, COMPLETED_REASON reason) {
    CancelTransfer(connection, RECV, reason);
}

// blockSize brings in the size asked for and takes back the size granted, which StoreBlock later
// enforces. The record is added before the path is verified, so a refused path has to remove it
// again.
unsigned BlockDataReceiveService::SetupReceive(ConnectionHandle connection, IStorage* storage, const char* path,
                                               unsigned& blockSize, unsigned length, unsigned checksum) {
    if (!IsConnection(connection) || storage == nullptr || path == nullptr) return kRefused;
    unsigned result = kSetUp;
    BlockDataStruct* record = AddTransfer(connection, true, result);
    if (record == nullptr) return result;
    if (storage->VerifyPath(path, length) != IStorage::kPathFound) {
        RemoveTransfer(connection);
        return kRefused;
    }
    record->blockSize = GrantBlockSize(blockSize, storage->GetBlockSize(blockSize));
    blockSize = record->blockSize;
    record->length = length;
    record->checksum = checksum;
    // Without this, a mark from an earlier transfer would outlive the new one and have stray
    // blocks answered after a normal finish.
    _ended.erase(connection);
    return kSetUp;
}

unsigned BlockDataReceiveService::SetupReceive(ConnectionHandle connection, IFileSystem::FileHandle file,
                                               const char* path, unsigned& blockSize, uint64_t length) {
    if (!IsConnection(connection) || file == IFileSystem::kNoFile) return kRefused;
    unsigned result = kSetUp;
    BlockDataStruct* record = AddTransfer(connection, true, result);
    if (record == nullptr) return result;
    // The check gets a 32-bit size, so larger lengths are capped: 5,000,000,000 becomes
    // 4,294,967,295, where a plain cast would wrap to 705,032,704. The record keeps the full
    // length.
    const auto size = static_cast<uint32_t>(std::min<uint64_t>(length, std::numeric_limits<uint32_t>::max()));
    if (_fileSystem->VerifyPutFile(path != nullptr ? path : "", size) != 0) {
        RemoveTransfer(connection);
        return kRefused;
    }
    record->blockSize = GrantBlockSize(blockSize, _fileSystem->GetBlockSizeFile(true, blockSize));
    blockSize = record->blockSize;
    record->length = length;
    // A handle other than kNoFile is what makes StoreBlock write to the file instead of keeping
    // the bytes in memory.
    record->handle = file;
    _ended.erase(connection);
    return kSetUp;
}

bool BlockDataReceiveService::EndReceive(ConnectionHandle connection) {
    // Ended by its sender's word, the transfer is gone all the same: a block the sender
    // still sends is answered, as one of a transfer this side ended is (a mark already made
    // by a cancel stays).
    if (Find(connection) == nullptr) return false;
    RemoveTransfer(connection);
    _ended.insert(connection);
    return true;
}

void BlockDataReceiveService::SetBlockTransferSignal(Signal<MessageSignalData>& signal) {
    _blockConnection = signal.Connect(static_cast<ISignalObserver<MessageSignalData>*>(this));
}

void BlockDataReceiveService::RemoveBlockTransferSignal(Signal<MessageSignalData>& signal) {
    signal.Disconnect(static_cast<ISignalObserver<MessageSignalData>*>(this));
    // Leaves an empty connection, so the destructor's disconnect has nothing to do.
    _blockConnection = boost::signals2::connection();
}

void BlockDataReceiveService::SignalRaised(MessageSignalData& data) {
    const Message* message = data.Command();
    if (message == nullptr || message->GetIsReply()) return;
    const ConnectionHandle connection = data.Source();
    BlockDataStruct* record = Find(connection);
    const char* blockno = message->GetParameter(kBlockNo);
    if (record == nullptr) {
        // A sender whose transfer ended here learns of it from each block it still sends.
        if (_ended.count(connection) != 0) {
            SendErrorBlock(data, BlockNumber(blockno != nullptr ? blockno : ""), kNoTransfer);
        }
        return;
    }
    ++record->blockNumber;
    // The record holds one block's data at a time; what the previous block left is dropped before
    // this one is looked at.
    record->data.clear();
    if (blockno == nullptr) {
        EndStream(data);
        return;
    }
    const uint32_t number = BlockNumber(blockno);
    // Blocks must come without gaps or repeats. If 3 is expected and 5 arrives, the peer gets
    // "Expecting block number 3." and the transfer is cancelled; the cancel marks the connection,
    // so blocks already on their way are answered with kNoTransfer.
    if (number != record->blockNumber) {
        const std::string error = "Expecting block number " + std::to_string(record->blockNumber) + ".";
        SendErrorBlock(data, number, error.c_str());
        CancelTransfer(connection, RECV, PROTOCOL_ERROR);
        return;
    }
    const char* text = message->GetParameter("data");
    if (text != nullptr && *text != '\0') {
        unsigned count = 0;
        const char* error = kCannotWrite;
        const COMPLETED_REASON stored = StoreBlock(*record, text, count, error);
        if (stored != IN_PROGRESS) {
            SendErrorBlock(data, record->blockNumber, error);
            CancelTransfer(connection, RECV, stored);
            return;
        }
        record->transferred += count;
    }
    BlockTransfer reply;
    // The acknowledgement repeats the number's text just as the peer sent it. A block with no data
    // is acknowledged too.
    reply.SetParameter(kBlockNo, blockno);
    MachineParser parser;
    BuildAndSendMessage(connection, reply, false, parser, nullptr);
    RaiseProgress(connection, *record);
}

void BlockDataReceiveService::EndStream(MessageSignalData& data) {
    BlockTransfer reply;
    MachineParser parser;
    BuildAndSendMessage(data.Source(), reply, false, parser, nullptr);
    CancelTransfer(data.Source(), RECV, COMPLETED);
}

// IN_PROGRESS means the block was accepted; another result is the reason to end the transfer. Only
// Refuse changes error, so the other failures go out with the caller's kCannotWrite.
IBlockDataTransferService::COMPLETED_REASON BlockDataReceiveService::StoreBlock(BlockDataStruct& record,
                                                                                const char* text, unsigned& count,
                                                                                const char*& error) {
    count = 0;
    const std::size_t size = std::strlen(text);
    const bool toFile = record.handle != IFileSystem::kNoFile;
    if (toFile) record.data.assign(text, text + size);
    // Base64 works in groups of four characters; a shorter text stores nothing and leaves count at
    // 0, but the block still passes.
    if (size < 4) return IN_PROGRESS;
    std::vector<uint8_t> bytes;
    if (!Decode(reinterpret_cast<const uint8_t*>(text), size, bytes)) return PROTOCOL_ERROR;
    if (bytes.size() > record.blockSize) return Refuse(record, kLargerThanBlock, error);
    if (toFile) {
        if (!Append(record.handle, bytes)) return FILE_READ_ERROR;
    } else {
        // A storage transfer is held in memory: no more than announced, and never more
        // than the bound, whatever was announced.
        record.offset += bytes.size();
        // offset already includes this block. With 100 bytes announced and blocks of 60, the first
        // passes at 60 and the second is refused at 120.
        if (record.offset > std::min<uint64_t>(record.length, kMaxStorageBytes)) {
            return Refuse(record, kMoreThanAnnounced, error);
        }
        if (!DeviceBudget::Device().HasRoom(bytes.size())) return Refuse(record, kNoRoom, error);
        // The owner gathers a storage transfer's blocks as they come: one copy of them.
        record.data = std::move(bytes);
    }
    // Progress is counted in Base64 characters, not decoded bytes: 8 characters count as 8 though
    // they hold at most 6 bytes.
    count = static_cast<unsigned>(size);
    return IN_PROGRESS;
}

IBlockDataTransferService::COMPLETED_REASON BlockDataReceiveService::Refuse(const BlockDataStruct& record,
                                                                            const char* reason, const char*& error) {
    const std::string block = "block " + std::to_string(record.blockNumber);
    // Lack of room is reported through BudgetLog, other refusals as a warning. Both end as
    // PROTOCOL_ERROR, and error keeps the pointer itself, so reason must outlive this call.
    if (std::string(reason) == kNoRoom) {
        BudgetLog::Full(_log, "block refused", block);
    } else {
        TarvinoxLog::WriteAtLevelWithArg(_log, TarvinoxLog::kWarning, "TQ6812W Block refused",
                                         std::string(reason) + " " + block);
    }
    error = reason;
    return PROTOCOL_ERROR;
}

// Follows StoreBlock's counting: under four characters succeeds with count 0, and otherwise count
// is the text's length. On bad Base64 or a failed append, count stays 0.
bool BlockDataReceiveService::SafeWrite(IFileSystem::FileHandle file, const std::vector<uint8_t>& text,
                                        unsigned& count) {
    count = 0;
    if (text.size() < 4) return true;
    std::vector<uint8_t> bytes;
    if (!Decode(text.data(), text.size(), bytes) || !Append(file, bytes)) return false;
    count = static_cast<unsigned>(text.size());
    return true;
}

bool BlockDataReceiveService::Append(IFileSystem::FileHandle file, const std::vector<uint8_t>& bytes) {
    // An exception from the file system becomes an ordinary false, so StoreBlock can have the peer
    // answered and the transfer cancelled instead of unwinding through the signal.
    try {
        return _fileSystem->Append(file, bytes);
    } catch (...) {
        TarvinoxLog::WriteAtLevel(_log, TarvinoxLog::kError,
                                  "TQ6811E Exception posted by _fileSystem->Append() in SafeWrite()");
        return false;
    }
}

}  // namespace Tarvinox
