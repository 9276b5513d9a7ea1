/*
 * Sends a file or a stored text to a connection as numbered Base64 blocks, each one after the
 * reply to the one before. SetupSend creates the transfer record and StartSend sends the first
 * block; from then on each reply reaches SignalRaised, which raises a progress result and sends
 * the next block. The records live in the base class, keyed by connection, and ending a transfer
 * erases its record. When no data is left the transfer ends as COMPLETED, and no closing message
 * goes to the peer.
 */
#include "BlockDataSendService.h"

#include <algorithm>
#include <string>

#include "Base64.h"
#include "BlockTransfer.h"
#include "ICombineMessageSignalMaps.h"
#include "MachineParser.h"
#include "ProtocolAssert.h"

namespace Tarvinox {

namespace {

/// Appends the Base64 text of `size` bytes to `out`; the number of characters.
unsigned EncodeBlock(const uint8_t* bytes, std::size_t size, std::vector<uint8_t>& out) {
    // Base64 turns each started group of 3 bytes into 4 characters, so 5 bytes need 4 * ((5 + 2) /
    // 3) = 8.
    std::vector<uint8_t> text(4 * ((size + 2) / 3));
    // Goes in as the byte count and comes back as the number of characters written.
    auto length = static_cast<unsigned int>(size);
    Base64Encode(text.data(), bytes, &length, 0);
    out.insert(out.end(), text.begin(), text.begin() + length);
    return length;
}

}  // namespace

BlockDataSendService::BlockDataSendService(IOstrelLibrary* transport, IFileSystem* fileSystem)
    : BlockDataTransferService(transport, fileSystem, SEND) {
    _messageMap.SetMessageSignalFactory(
        MessageSignalFactory(BLOCK_COMMAND, &_blockSignal, CreateBlockTransfer, nullptr));
    _blockConnection = _blockSignal.Connect(static_cast<ISignalObserver<MessageSignalData>*>(this));
}

BlockDataSendService::~BlockDataSendService() {
    _blockSignal.Disconnect(_blockConnection);
}

std::string BlockDataSendService::LookupCompletedReason(COMPLETED_REASON reason) const {
    return BlockDataTransferService::LookupCompletedReason(reason);
}

bool BlockDataSendService::GetTransferStats(ConnectionHandle connection, BlockDataStruct& out) {
    return BlockDataTransferService::GetTransferStats(connection, out);
}

bool BlockDataSendService::UpdateBlockSize(ConnectionHandle connection, bool receiving, unsigned size) {
    return BlockDataTransferService::UpdateBlockSize(connection, receiving, size);
}

void BlockDataSendService::CancelTransfer(ConnectionHandle connection, DIRECTION direction, COMPLETED_REASON reason) {
    PELSTROM_ASSERT(direction == SEND, "TarvinoxProtocol/BlockDataSendService", "direction == SEND");
    BlockDataTransferService::CancelTransfer(connection, direction, reason);
}

void BlockDataSendService::CancelTransfer(ConnectionHandle connection, COMPLETED_REASON reason) {
    CancelTransfer(connection, SEND, reason);
}

unsigned BlockDataSendService::SetupSend(ConnectionHandle connection, IStorage* storage, const char* path,
                                         unsigned blockSize, unsigned) {
    if (!IsConnection(connection) || storage == nullptr || path == nullptr) return kRefused;
    unsigned result = kSetUp;
    BlockDataStruct* record = AddTransfer(connection, false, result);
    if (record == nullptr) return result;
    // The stored text is shared, not copied: any number of connections may send it.
    record->storageText = storage->SharedSyncData(path);
    if (!record->storageText) {
        // The record was added before the text was looked up, so it is taken out again; otherwise
        // the next set-up would be answered with kTransferExists.
        RemoveTransfer(connection);
        return kRefused;
    }
    const auto size = static_cast<unsigned>(record->storageText->size());
    // The text's size is the offer, so a block is not granted more than the whole text. An empty
    // text offers 0, which sets no limit, and the first SendBlock then completes the transfer.
    record->blockSize = GrantBlockSize(blockSize, size);
    record->checksum = size;
    return kSetUp;
}

// blockSize goes in as the wanted size and comes back as the granted one; on a refusal it is left
// as it was. The file must stay open while the transfer runs, because each SendBlock reads from
// it.
unsigned BlockDataSendService::SetupSend(ConnectionHandle connection, IFileSystem::FileHandle file,
                                         const IFileSystem::ListFilesItem& item, unsigned& blockSize) {
    if (!IsConnection(connection)) return kRefused;
    unsigned result = kSetUp;
    BlockDataStruct* record = AddTransfer(connection, true, result);
    if (record == nullptr) return result;
    record->blockSize = GrantBlockSize(blockSize, _fileSystem->GetBlockSizeFile(false, blockSize));
    blockSize = record->blockSize;
    if (item.checksum) record->checksum = *item.checksum;
    record->length = item.size;
    record->handle = file;
    return kSetUp;
}

// True means that a transfer was found, not that a block went out: SendBlock may already have
// ended it.
bool BlockDataSendService::StartSend(ConnectionHandle connection) {
    BlockDataStruct* record = Find(connection);
    if (record == nullptr) return false;
    SendBlock(connection, *record);
    return true;
}

void BlockDataSendService::GiveMessageMapToMessageReceiver(ICombineMessageSignalMaps* receiver) {
    if (receiver == nullptr) return;
    for (const MessageSignalFactory& entry : _messageMap.GetMessageSignals()) receiver->SetMessageSignalFactory(entry);
}

void BlockDataSendService::SignalRaised(MessageSignalData& data) {
    const Message* message = data.Command();
    if (message == nullptr || !message->GetIsReply()) return;
    const ConnectionHandle connection = data.Source();
    BlockDataStruct* record = Find(connection);
    if (record == nullptr) return;
    if (message->GetParameter("error") != nullptr) {
        CancelTransfer(connection, SEND, PROTOCOL_ERROR);
        return;
    }
    RaiseProgress(connection, *record);
    // The owner may have ended the transfer on that result.
    record = Find(connection);
    if (record != nullptr) SendBlock(connection, *record);
}

// False means a failed or throwing read, true with a count of 0 means the end of the file.
// SendBlock needs the two kept apart: the first cancels with FILE_READ_ERROR, the second
// completes.
bool BlockDataSendService::SafeRead(ConnectionHandle, IFileSystem::FileHandle file, uint32_t size,
                                    std::vector<uint8_t>& out, unsigned& count) {
    out.clear();
    count = 0;
    std::vector<uint8_t> bytes;
    try {
        if (!_fileSystem->Read(file, size, bytes)) {
            TarvinoxLog::WriteAtLevel(_log, TarvinoxLog::kError,
                                      "TQ6800E Error returned from _filesystem->Read() in SafeRead()");
            return false;
        }
    } catch (...) {
        TarvinoxLog::WriteAtLevel(_log, TarvinoxLog::kError,
                                  "TQ6801E Exception posted by _filesystem->Read() in SafeRead()");
        return false;
    }
    if (!bytes.empty()) count = EncodeBlock(bytes.data(), bytes.size(), out);
    return true;
}

void BlockDataSendService::ReadLoaded(BlockDataStruct& record, std::vector<uint8_t>& out, unsigned& count) {
    out.clear();
    count = 0;
    if (!record.storageText) return;
    const std::string& text = *record.storageText;
    // The offset is capped at the text's size so that the unsigned subtraction cannot wrap. With
    // 10 bytes and blocks of 4, successive calls take 4, 4 and 2 bytes, and the next finds 0 left.
    const uint64_t left = text.size() - std::min<uint64_t>(record.offset, text.size());
    const auto size = static_cast<std::size_t>(std::min<uint64_t>(left, record.blockSize));
    if (size == 0) return;
    count = EncodeBlock(reinterpret_cast<const uint8_t*>(text.data()) + record.offset, size, out);
    record.offset += size;
}

void BlockDataSendService::SendBlock(ConnectionHandle connection, BlockDataStruct& record) {
    std::vector<uint8_t> text;
    unsigned count = 0;
    // A storage transfer has no file: its blocks come from the data loaded at set-up.
    if (record.handle == IFileSystem::kNoFile) {
        ReadLoaded(record, text, count);
    } else if (!SafeRead(connection, record.handle, record.blockSize, text, count)) {
        // CancelTransfer erases the record, so the reference is dead after this call and the
        // method must return at once.
        CancelTransfer(connection, SEND, FILE_READ_ERROR);
        return;
    }
    if (count == 0) {
        CancelTransfer(connection, SEND, COMPLETED);
        return;
    }
    ++record.blockNumber;
    // Counts Base64 characters rather than raw bytes: a 3-byte block adds 4.
    record.transferred += count;
    BlockTransfer block;
    block.SetParameter("blockno", std::to_string(record.blockNumber).c_str());
    block.SetParameter("data", std::string(text.begin(), text.end()).c_str());
    // The data parameter is built from the text above, so the move has to come after it. The
    // record keeps a file block, closed with a zero, for GetData; a storage transfer leaves data
    // untouched.
    if (record.handle != IFileSystem::kNoFile) {
        record.data = std::move(text);
        record.data.push_back('\0');
    }
    MachineParser parser;
    BuildAndSendMessage(connection, block, true, parser, nullptr);
}

}  // namespace Tarvinox
