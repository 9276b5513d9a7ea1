// The block services back to back: one side sends a file or storage path as numbered
// blocks, the other checks, stores and acknowledges them, each over a fake transport and
// a dispatcher that reads the other side's lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "BlockPeer.h"
#include "BlockTransfer.h"
#include "FileSystemImpl.h"
#include "JSONStorage.h"

namespace {

using servicestest::BlockPeer;
using servicestest::Exchange;
using servicestest::MemoryFileSystem;
using Tarvinox::BlockDataTransferService;
using Tarvinox::ConnectionHandle;
using Tarvinox::IBlockDataTransferService;
using Tarvinox::IFileSystem;

typedef IBlockDataTransferService::COMPLETED_REASON Reason;

// A knows B as kToB and B knows A as kToA. The same value names the connection in setups, results
// and stats, so a test must pass the handle that belongs to the side it asks.
ConnectionHandle const kToB = reinterpret_cast<ConnectionHandle>(0xB000);
ConnectionHandle const kToA = reinterpret_cast<ConnectionHandle>(0xA000);

std::vector<uint8_t> Bytes(size_t count) {
    std::vector<uint8_t> bytes(count);
    // The factor 7 is odd, so 256 bytes in a row are all different, and i / 256 shifts the next
    // run by one: byte 0 is 0, byte 256 is 1. A block stored twice or out of order therefore shows
    // up in the comparison.
    for (size_t i = 0; i < count; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + i / 256);
    return bytes;
}

std::vector<uint8_t> Bytes(const std::string& text) {
    return std::vector<uint8_t>(text.begin(), text.end());
}

/// The "data" member of a block line, or empty.
std::string DataOf(const std::string& line) {
    const std::string key = "\"data\":\"";
    const size_t at = line.find(key);
    if (at == std::string::npos) return std::string();
    const size_t start = at + key.size();
    // The first quote after `start` closes the value, as Base64 text holds no quote of its own.
    // The length given to substr is counted from `start`, not from the beginning of the line.
    return line.substr(start, line.find('"', start) - start);
}

/// A storage model that holds `/big` with a value of `size` bytes.
std::string Model(size_t size) {
    std::string value;
    // Lower-case letters need no escaping inside the JSON text. A step of 31 is 5 modulo 26, so
    // the letters run "a", "f", "k" and so on through the alphabet, and i / 97 moves the pattern
    // by one letter after 97 of them.
    for (size_t i = 0; i < size; ++i) value += static_cast<char>('a' + (i * 31 + i / 97) % 26);
    return R"({"big": {".type": "param", ".value": ")" + value + R"("}})";
}

/// A storage that offers any block size asked of it as 256 MiB.
class GenerousStorage : public Tarvinox::JSONStorage {
public:
    explicit GenerousStorage(const std::string& model) : JSONStorage(nullptr, model) {}
    // The offer ignores the size asked for. GrantsAreTheSameOnBothSides uses it to show that the
    // cap of 65536 holds even when the storage would allow far more.
    unsigned int GetBlockSize(unsigned int) override { return 268435456; }
};

// The two peers are not joined to each other: a line one side sends waits in its fake transport
// until the test carries it over, by TakeSent and Receive or by Exchange. A test can therefore
// stop between a block and its acknowledgement, or put in lines of its own.
class BlockTransferTest : public ::testing::Test {
protected:
    /// A sends `contents` as a file of block size `blockSize` to B, which receives it
    /// into "out".
    void SetUpFile(const std::vector<uint8_t>& contents, unsigned blockSize) {
        IFileSystem::ListFilesItem item;
        item.name = "in";
        item.size = contents.size();
        // This value is not computed from the contents. It is a mark that the send results must
        // hand back, as the tests check with 99u.
        item.checksum = 99;
        // The setups take the block size by reference and may write the granted size into it, so
        // the two sides get separate copies of the request.
        unsigned size = blockSize;
        // A failed ASSERT leaves this helper but not the test that called it, so the later checks
        // of that test still run and may fail as well.
        ASSERT_EQ(a.send.SetupSend(kToB, a.files.OpenWith("in", contents), item, size), 0u);
        unsigned receiveSize = blockSize;
        ASSERT_EQ(b.receive.SetupReceive(kToA, b.files.Create("out", true), "out", receiveSize, contents.size()), 0u);
    }

    BlockPeer a{kToB};
    BlockPeer b{kToA};
};

// Walks the whole exchange by hand: StartSend puts out block 1, and from then on an
// acknowledgement releases the next block, until the third one ends the transfer.
TEST_F(BlockTransferTest, FileGoesOutOneBlockPerAcknowledgement) {
    const std::vector<uint8_t> contents = Bytes(700);
    SetUpFile(contents, 300);
    ASSERT_TRUE(a.send.StartSend(kToB));
    std::vector<std::string> lengths;
    for (unsigned block = 1; block <= 3; ++block) {
        const std::vector<std::string> sent = a.TakeSent();
        ASSERT_EQ(sent.size(), 1u) << "block " << block;
        // rfind with position 0 looks at the start of the line alone, so a result of 0 means that
        // the line begins with this text.
        EXPECT_EQ(sent[0].rfind("block {\"blockno\":\"" + std::to_string(block) + "\",\"data\":\"", 0), 0u) << sent[0];
        lengths.push_back(std::to_string(DataOf(sent[0]).size()));
        b.Receive(sent[0]);
        const std::vector<std::string> replies = b.TakeSent();
        ASSERT_EQ(replies.size(), 1u);
        EXPECT_EQ(replies[0], "@block {\"blockno\":\"" + std::to_string(block) + "\"}");
        EXPECT_TRUE(a.TakeSent().empty()) << "nothing more before the acknowledgement";
        a.Receive(replies[0]);
    }
    // 700 bytes in blocks of 300 give 300, 300 and 100 bytes. Base64 turns three bytes into four
    // characters and pads the last group: 300 / 3 * 4 = 400, and 100 bytes need 34 groups, which
    // is 136.
    EXPECT_EQ(lengths, (std::vector<std::string>{"400", "400", "136"}));
    EXPECT_TRUE(a.TakeSent().empty());
    EXPECT_EQ(b.files.files["out"], contents);

    // Three progress results, one per block, are followed by a completed one that keeps the last
    // block number, 3. Its `transferred` counts Base64 characters and not file bytes: 400 + 400 +
    // 136 = 936.
    ASSERT_EQ(a.sendResults.size(), 4u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_FALSE(a.sendResults[i].completed);
        EXPECT_EQ(a.sendResults[i].reason, IBlockDataTransferService::IN_PROGRESS);
        EXPECT_EQ(a.sendResults[i].blockNumber, i + 1);
    }
    const auto& last = a.sendResults.back();
    EXPECT_TRUE(last.completed);
    EXPECT_EQ(last.reason, IBlockDataTransferService::COMPLETED);
    EXPECT_EQ(last.direction, IBlockDataTransferService::SEND);
    EXPECT_EQ(last.transferred, 936u);
    EXPECT_EQ(last.blockNumber, 3u);
    EXPECT_EQ(last.checksum, 99u);
    EXPECT_EQ(last.connection, kToB);

    // The receiver gets no completed result here, because the sender puts no end-of-stream line
    // after its last block.
    ASSERT_EQ(b.receiveResults.size(), 3u);
    EXPECT_EQ(b.receiveResults.back().transferred, 936u);
    EXPECT_EQ(b.receiveResults.back().direction, IBlockDataTransferService::RECV);
    IBlockDataTransferService::BlockDataStruct stats;
    // The sender's record goes with its completion, while the receiver's stays until its owner
    // calls EndReceive. The second EndReceive finds nothing and returns false.
    EXPECT_FALSE(a.send.GetTransferStats(kToB, stats));
    ASSERT_TRUE(b.receive.GetTransferStats(kToA, stats));
    EXPECT_EQ(stats.blockNumber, 3u);
    EXPECT_TRUE(b.receive.EndReceive(kToA));
    EXPECT_FALSE(b.receive.EndReceive(kToA));
    EXPECT_EQ(b.receiveResults.size(), 3u) << "EndReceive raises nothing";
}

// With nothing to read, StartSend still returns true but raises the completed result at once, with
// block number 0. No line goes out, so B learns nothing of it from the wire.
TEST_F(BlockTransferTest, EmptyFileCompletesAtOnce) {
    SetUpFile({}, 0);
    ASSERT_TRUE(a.send.StartSend(kToB));
    EXPECT_TRUE(a.TakeSent().empty());
    ASSERT_EQ(a.sendResults.size(), 1u);
    EXPECT_TRUE(a.sendResults[0].completed);
    EXPECT_EQ(a.sendResults[0].reason, IBlockDataTransferService::COMPLETED);
    EXPECT_EQ(a.sendResults[0].transferred, 0u);
    EXPECT_EQ(a.sendResults[0].blockNumber, 0u);
}

TEST_F(BlockTransferTest, SendSideEndsOnErrorReplyAndReadFailure) {
    const struct {
        MemoryFileSystem::Outcome read;
        const char* reply;
        // How many lines StartSend itself puts out: one when the first read works, none when it
        // fails.
        size_t lines;
        Reason reason;
    } cases[] = {
        {MemoryFileSystem::Outcome::Work, R"(@block {"blockno":"1","error":"Expecting block number 1."})", 1,
         IBlockDataTransferService::PROTOCOL_ERROR},
        {MemoryFileSystem::Outcome::Fail, nullptr, 0, IBlockDataTransferService::FILE_READ_ERROR},
        {MemoryFileSystem::Outcome::Throw, nullptr, 0, IBlockDataTransferService::FILE_READ_ERROR},
    };
    for (const auto& c : cases) {
        BlockPeer sender(kToB);
        IFileSystem::ListFilesItem item;
        // Five bytes in blocks of two make three blocks, so the silence after the error reply
        // means that the transfer was stopped and not that the data ran out.
        unsigned size = 2;
        ASSERT_EQ(sender.send.SetupSend(kToB, sender.files.OpenWith("in", Bytes(5)), item, size), 0u);
        // Set after SetupSend so that the setup succeeds and the first read, made in StartSend, is
        // the one that fails. A read that throws must end the same way as one that reports
        // failure.
        sender.files.read = c.read;
        // StartSend returns true even when that read fails; the failure is reported through the
        // completed result alone.
        ASSERT_TRUE(sender.send.StartSend(kToB));
        EXPECT_EQ(sender.TakeSent().size(), c.lines);
        if (c.reply != nullptr) sender.Receive(c.reply);
        EXPECT_TRUE(sender.TakeSent().empty());
        ASSERT_EQ(sender.sendResults.size(), 1u);
        EXPECT_TRUE(sender.sendResults[0].completed);
        EXPECT_EQ(sender.sendResults[0].reason, c.reason);
        // The ended transfer has left no record, so there is nothing to start again.
        EXPECT_FALSE(sender.send.StartSend(kToB));
    }
}

TEST_F(BlockTransferTest, SendSideIgnoresCommandsAndStrangersAndAnyAcknowledgedNumber) {
    SetUpFile(Bytes(9), 3);
    a.Receive(R"(@block {"blockno":"1"})");  // before anything was sent: the next block goes
    const std::vector<std::string> first = a.TakeSent();
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].rfind(R"(block {"blockno":"1")", 0), 0u);
    // ReplyArrived alone must not send block 2. BlockPeer also calls it for a block reply, but the
    // next block is released by the reply line that the dispatcher reads.
    a.send.ReplyArrived(kToB);
    a.Receive(R"(block {"blockno":"1","data":"QUJD"})");  // a command: the receive side's
    // A reply from a connection without a transfer must not advance the one to B.
    a.transport.Offer(reinterpret_cast<ConnectionHandle>(0xC000), "@block {\"blockno\":\"1\"}\n");
    EXPECT_TRUE(a.TakeSent().empty());
    // The acknowledged number is not compared with the block sent: 77 after block 1 still brings
    // block 2, because the sender goes by its own count.
    a.Receive(R"(@block {"blockno":"77"})");
    const std::vector<std::string> second = a.TakeSent();
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(second[0].rfind(R"(block {"blockno":"2")", 0), 0u);
}

// Feeds the lines of a case to a fresh receiver and compares four things: the replies, the stored
// bytes, the reasons raised and whether the transfer is still there. A block with the wrong number
// is refused before its data is stored, so "same block twice" leaves "ABC" once in the file.
TEST_F(BlockTransferTest, ReceiveSideChecksStoresAndAcknowledges) {
    const struct {
        const char* name;
        // A line without "blockno" is the end of the stream, even if it carries data, and that
        // data is not stored. A block with a number but without data, or with empty data, is a
        // valid block and moves the count on.
        std::vector<std::string> lines;
        // The reply repeats the number as it was written, "007" for the seventh block, though the
        // check goes by its value. Letters read as 0, and the reply then says "0".
        std::vector<std::string> replies;
        // An incomplete Base64 group such as "QUJ" adds nothing to the file and is still
        // acknowledged, whereas padding in the middle, as in "QU=D", is refused.
        std::string file;
        // One reason for a line that the receive side handles. The list is empty for "a reply",
        // since an "@block" line belongs to the send side.
        std::vector<Reason> reasons;
        // False in just those cases whose last reason is not IN_PROGRESS: a refusal and the end of
        // the stream both remove the record.
        bool stillReceiving;
    } cases[] = {
        {"first block",
         {R"(block {"blockno":"1","data":"QUJD"})"},
         {R"(@block {"blockno":"1"})"},
         "ABC",
         {IBlockDataTransferService::IN_PROGRESS},
         true},
        {"letters",
         {R"(block {"blockno":"abc","data":"QUJD"})"},
         {R"(@block {"blockno":"0","error":"Expecting block number 1."})"},
         "",
         {IBlockDataTransferService::PROTOCOL_ERROR},
         false},
        {"second block first",
         {R"(block {"blockno":"2","data":"QUJD"})"},
         {R"(@block {"blockno":"2","error":"Expecting block number 1."})"},
         "",
         {IBlockDataTransferService::PROTOCOL_ERROR},
         false},
        {"leading zeros",
         {R"(block {"blockno":"1"})", R"(block {"blockno":"2"})", R"(block {"blockno":"3","data":""})",
          R"(block {"blockno":"4"})", R"(block {"blockno":"5"})", R"(block {"blockno":"6"})",
          R"(block {"blockno":"007","data":"QUJD"})"},
         {R"(@block {"blockno":"1"})", R"(@block {"blockno":"2"})", R"(@block {"blockno":"3"})",
          R"(@block {"blockno":"4"})", R"(@block {"blockno":"5"})", R"(@block {"blockno":"6"})",
          R"(@block {"blockno":"007"})"},
         "ABC",
         std::vector<Reason>(7, IBlockDataTransferService::IN_PROGRESS),
         true},
        {"same block twice",
         {R"(block {"blockno":"1","data":"QUJD"})", R"(block {"blockno":"1","data":"QUJD"})"},
         {R"(@block {"blockno":"1"})", R"(@block {"blockno":"1","error":"Expecting block number 2."})"},
         "ABC",
         {IBlockDataTransferService::IN_PROGRESS, IBlockDataTransferService::PROTOCOL_ERROR},
         false},
        {"end of stream",
         {R"(block {"data":"QUJD"})"},
         {"@block {}"},
         "",
         {IBlockDataTransferService::COMPLETED},
         false},
        {"not Base64",
         {R"(block {"blockno":"1","data":"QUJD"})", R"(block {"blockno":"2","data":"QU=D"})"},
         {R"(@block {"blockno":"1"})", R"(@block {"blockno":"2","error":"Cannot write to local file."})"},
         "ABC",
         {IBlockDataTransferService::IN_PROGRESS, IBlockDataTransferService::PROTOCOL_ERROR},
         false},
        {"short data",
         {R"(block {"blockno":"1","data":"QUJ"})"},
         {R"(@block {"blockno":"1"})"},
         "",
         {IBlockDataTransferService::IN_PROGRESS},
         true},
        {"a reply",
         {R"(@block {"blockno":"1"})"},
         {},
         "",
         {},
         true},
    };
    for (const auto& c : cases) {
        BlockPeer receiver(kToA);
        unsigned size = 1024;
        ASSERT_EQ(receiver.receive.SetupReceive(kToA, receiver.files.Create("out", true), "out", size, 3), 0u);
        for (const std::string& line : c.lines) receiver.Receive(line);
        EXPECT_EQ(receiver.TakeSent(), c.replies) << c.name;
        EXPECT_EQ(receiver.files.files["out"], Bytes(c.file)) << c.name;
        std::vector<Reason> reasons;
        for (const auto& result : receiver.receiveResults) {
            reasons.push_back(result.reason);
            EXPECT_EQ(result.completed, result.reason != IBlockDataTransferService::IN_PROGRESS) << c.name;
            EXPECT_EQ(result.direction, IBlockDataTransferService::RECV) << c.name;
        }
        EXPECT_EQ(reasons, c.reasons) << c.name;
        IBlockDataTransferService::BlockDataStruct stats;
        // GetTransferStats returns false once the record is gone, which makes it the test for a
        // transfer still running.
        EXPECT_EQ(receiver.receive.GetTransferStats(kToA, stats), c.stillReceiving) << c.name;
    }
}

// The announced length is 0, yet seven bytes are taken and stored: for this file receive the
// announced length does not act as a limit.
TEST_F(BlockTransferTest, ReceiveSideCountsTextAndEndsOneAboveTheLastBlock) {
    SetUpFile({}, 0);
    for (const char* line : {R"(block {"blockno":"1","data":"QUJD"})", R"(block {"blockno":"2","data":"REVG"})",
                             R"(block {"blockno":"3","data":"Rw=="})", R"(block {})"}) {
        b.Receive(line);
    }
    EXPECT_EQ(b.files.files["out"], Bytes("ABCDEFG"));
    ASSERT_EQ(b.receiveResults.size(), 4u);
    // Three lines of four Base64 characters make 12, although they decode to 3 + 3 + 1 = 7 bytes.
    EXPECT_EQ(b.receiveResults[2].transferred, 12u);
    EXPECT_EQ(b.receiveResults[3].reason, IBlockDataTransferService::COMPLETED);
    // The end-of-stream line counts as one more block, so three data blocks end at number 4, while
    // `transferred` stays at 12.
    EXPECT_EQ(b.receiveResults[3].blockNumber, 4u);
    EXPECT_EQ(b.receiveResults[3].transferred, 12u);
    // The end of the stream has already removed the record, unlike a file transfer that merely
    // stops after its last block, where the owner still has to call EndReceive.
    EXPECT_FALSE(b.receive.EndReceive(kToA));
}

TEST_F(BlockTransferTest, FailedWriteIsRefusedAndEndsTheTransfer) {
    for (const MemoryFileSystem::Outcome outcome : {MemoryFileSystem::Outcome::Fail, MemoryFileSystem::Outcome::Throw}) {
        BlockPeer receiver(kToA);
        unsigned size = 0;
        ASSERT_EQ(receiver.receive.SetupReceive(kToA, receiver.files.Create("out", true), "out", size, 3), 0u);
        // Set after SetupReceive, so that the setup is accepted and the first append fails, once
        // by its return value and once by throwing. Both must give the same reply and result.
        receiver.files.append = outcome;
        receiver.Receive(R"(block {"blockno":"1","data":"QUJD"})");
        EXPECT_EQ(receiver.TakeSent(),
                  std::vector<std::string>{R"(@block {"blockno":"1","error":"Cannot write to local file."})"});
        ASSERT_EQ(receiver.receiveResults.size(), 1u);
        EXPECT_TRUE(receiver.receiveResults[0].completed);
        // A failed write ends with this reason, while data that is not Base64 ends with
        // PROTOCOL_ERROR. The reply text is the same for both, so the result is what tells them
        // apart.
        EXPECT_EQ(receiver.receiveResults[0].reason, IBlockDataTransferService::FILE_READ_ERROR);
        // The refused block is not counted, so the total stays at 0.
        EXPECT_EQ(receiver.receiveResults[0].transferred, 0u);
    }
}

TEST_F(BlockTransferTest, NoTransferNoReplyNoResult) {
    // This connection has not had a transfer, so its blocks are dropped without a reply. One whose
    // transfer ended on this side is answered instead, as the next test shows.
    b.Receive(R"(block {"blockno":"1","data":"QUJD"})");
    b.Receive(R"(block {})");
    EXPECT_TRUE(b.TakeSent().empty());
    IBlockDataTransferService::BlockDataStruct stats;
    // A mark to show that a failing GetTransferStats leaves the caller's struct as it was.
    stats.blockNumber = 42;
    const std::vector<uint8_t>* data = nullptr;
    EXPECT_FALSE(b.receive.GetTransferStats(kToA, stats));
    EXPECT_EQ(stats.blockNumber, 42u);
    EXPECT_FALSE(b.receive.GetData(kToA, data));
    EXPECT_FALSE(b.receive.UpdateBlockSize(kToA, true, 10));
    EXPECT_FALSE(b.send.UpdateBlockSize(kToA, false, 10));
    // Cancelling where no transfer exists is allowed and raises no result on either side.
    b.receive.CancelTransfer(kToA, IBlockDataTransferService::CANCELLED);
    b.send.CancelTransfer(kToA, IBlockDataTransferService::CANCELLED);
    EXPECT_FALSE(b.send.StartSend(kToA));
    EXPECT_TRUE(b.receiveResults.empty());
    EXPECT_TRUE(b.sendResults.empty());
}

TEST_F(BlockTransferTest, ASenderWhoseTransferEndedHereIsToldAtEachBlockUntilTheNextOrTheClose) {
    // The tail of a refusal; the expected lines below put `@block {"blockno":"` and the number in
    // front of it.
    const std::string ended = R"(","error":"No transfer in progress."})";
    // Ended by this side's owner (a cancel), or for a refused block.
    for (const bool cancelled : {true, false}) {
        BlockPeer receiver(kToA);
        unsigned size = 0;
        ASSERT_EQ(receiver.receive.SetupReceive(kToA, receiver.files.Create("out", true), "out", size, 9), 0u);
        receiver.Receive(R"(block {"blockno":"1","data":"QUJD"})");
        if (cancelled) {
            receiver.receive.CancelTransfer(kToA, IBlockDataTransferService::CANCELLED);
        } else {
            // Block 2 is due, so number 3 is refused, and that refusal ends the transfer.
            receiver.Receive(R"(block {"blockno":"3","data":"QUJD"})");
        }
        // Drops the replies so far, the acknowledgement of block 1 and, in the second round, the
        // refusal, so that the next check sees only the answers given after the end.
        receiver.TakeSent();
        receiver.Receive(R"(block {"blockno":"2","data":"QUJD"})");
        receiver.Receive(R"(block {"blockno":"3","data":"QUJD"})");
        // Even the end-of-stream line is answered with the error once the transfer has ended here.
        // Having no number, it is reported as 0.
        receiver.Receive(R"(block {})");
        EXPECT_EQ(receiver.TakeSent(), (std::vector<std::string>{R"(@block {"blockno":"2)" + ended,
                                                                 R"(@block {"blockno":"3)" + ended,
                                                                 R"(@block {"blockno":"0)" + ended}));
        // A new transfer takes its blocks again; once it ends at its sender's word, or the
        // connection closes, a stray block is not answered.
        ASSERT_EQ(receiver.receive.SetupReceive(kToA, receiver.files.Create("again", true), "again", size, 9), 0u);
        receiver.Receive(R"(block {"blockno":"1","data":"QUJD"})");
        receiver.Receive(R"(block {})");
        // The stream ended at its sender's word, so this block gets no answer: three lines bring
        // two replies.
        receiver.Receive(R"(block {"blockno":"2","data":"QUJD"})");
        EXPECT_EQ(receiver.TakeSent(), (std::vector<std::string>{R"(@block {"blockno":"1"})", "@block {}"}));
        receiver.receive.CancelTransfer(kToA, IBlockDataTransferService::CANCELLED);
        ASSERT_EQ(receiver.receive.SetupReceive(kToA, receiver.files.Create("third", true), "third", size, 9), 0u);
        // Cancelling a live transfer would again have later blocks answered with the error. Close
        // has to clear that, or the block after it would still get a reply.
        receiver.receive.CancelTransfer(kToA, IBlockDataTransferService::CANCELLED);
        receiver.transport.Close(kToA);
        receiver.Receive(R"(block {"blockno":"1","data":"QUJD"})");
        EXPECT_TRUE(receiver.TakeSent().empty());
    }
}

TEST_F(BlockTransferTest, CancelRaisesOneResultAndFreesTheConnection) {
    SetUpFile(Bytes(10), 4);
    a.send.CancelTransfer(kToB, IBlockDataTransferService::CANCELLED);
    // The first cancel removed the record, so the second finds nothing and the number of results
    // stays at one.
    a.send.CancelTransfer(kToB, IBlockDataTransferService::CANCELLED);
    ASSERT_EQ(a.sendResults.size(), 1u);
    EXPECT_TRUE(a.sendResults[0].completed);
    EXPECT_EQ(a.sendResults[0].reason, IBlockDataTransferService::CANCELLED);
    EXPECT_EQ(a.sendResults[0].checksum, 99u);
    IFileSystem::ListFilesItem item;
    unsigned size = 4;
    // A new setup on the same connection would return kTransferExists if the cancelled record were
    // still there.
    EXPECT_EQ(a.send.SetupSend(kToB, a.files.OpenWith("again", Bytes(1)), item, size), 0u);
}

TEST_F(BlockTransferTest, SecondSetUpIsRefusedAndChangesNothing) {
    SetUpFile(Bytes(10), 4);
    IFileSystem::ListFilesItem item;
    unsigned size = 1000;
    EXPECT_EQ(a.send.SetupSend(kToB, a.files.OpenWith("other", Bytes(1)), item, size),
              IBlockDataTransferService::kTransferExists);
    // A refused setup leaves the caller's size as it was, here and on the receive side below.
    EXPECT_EQ(size, 1000u);
    size = 1000;
    EXPECT_EQ(b.receive.SetupReceive(kToA, b.files.Create("other", true), "other", size, 1),
              IBlockDataTransferService::kTransferExists);
    EXPECT_EQ(size, 1000u);
    IBlockDataTransferService::BlockDataStruct stats;
    // The first transfer keeps its own values, block size 4 and length 10, and nothing of the
    // refused request.
    ASSERT_TRUE(a.send.GetTransferStats(kToB, stats));
    EXPECT_EQ(stats.blockSize, 4u);
    EXPECT_EQ(stats.length, 10u);
}

TEST_F(BlockTransferTest, RefusedSetUpsLeaveNoRecord) {
    Tarvinox::JSONStorage storage(nullptr, Model(10));
    unsigned size = 0;
    EXPECT_EQ(b.receive.SetupReceive(kToA, &storage, "/missing", size, 10, 0), IBlockDataTransferService::kRefused);
    // Accepted on the same connection straight after the refusal, which shows that the refused
    // path left no record; otherwise this would be kTransferExists.
    EXPECT_EQ(b.receive.SetupReceive(kToA, &storage, "/big", size, 10, 0), IBlockDataTransferService::kSetUp);
    EXPECT_TRUE(b.receive.EndReceive(kToA));
    b.files.verifyResult = 1;
    EXPECT_EQ(b.receive.SetupReceive(kToA, b.files.Create("out", true), "out", size, 5),
              IBlockDataTransferService::kRefused);
    // Reset so that the next refusal comes from kNoFile and not from the verification.
    b.files.verifyResult = 0;
    EXPECT_EQ(b.receive.SetupReceive(kToA, IFileSystem::kNoFile, "out", size, 5), IBlockDataTransferService::kRefused);
    IFileSystem::ListFilesItem item;
    // Both kNoConnection and a null handle count as no connection, for sends and receives alike.
    for (ConnectionHandle none : {Tarvinox::kNoConnection, static_cast<ConnectionHandle>(nullptr)}) {
        EXPECT_EQ(a.send.SetupSend(none, a.files.OpenWith("in", Bytes(1)), item, size),
                  IBlockDataTransferService::kRefused);
        EXPECT_EQ(a.send.SetupSend(none, &storage, "/big", 0, 0), IBlockDataTransferService::kRefused);
        EXPECT_EQ(b.receive.SetupReceive(none, &storage, "/big", size, 1, 0), IBlockDataTransferService::kRefused);
    }
    IBlockDataTransferService::BlockDataStruct stats;
    EXPECT_FALSE(b.receive.GetTransferStats(kToA, stats));
    // A refused setup is reported by its return value alone and raises no result.
    EXPECT_TRUE(b.receiveResults.empty());
}

TEST_F(BlockTransferTest, StorageTransferArrivesWholeInMemory) {
    Tarvinox::JSONStorage source(nullptr, Model(1));
    Tarvinox::JSONStorage target(nullptr, Model(1));
    const std::string text = Model(100 * 1024);
    const std::vector<unsigned char> expected(text.begin(), text.end());
    const auto length = static_cast<unsigned>(expected.size());
    ASSERT_TRUE(source.PutSyncData("/big", expected, length));
    const unsigned total = length;
    // Rounded up to whole blocks: the model text is 102400 letters plus 41 characters around them,
    // 102441 bytes, which makes three full blocks of 32768 and one of 4137.
    const unsigned blocks = (length + 32767) / 32768;

    ASSERT_EQ(a.send.SetupSend(kToB, &source, "/big", 0, 0), 0u);
    unsigned size = 0;
    ASSERT_EQ(b.receive.SetupReceive(kToA, &target, "/big", size, length, total), 0u);
    // A requested size of 0 is replaced by the default, and the caller reads the grant from its
    // own variable.
    EXPECT_EQ(size, BlockDataTransferService::kDefaultBlockSize);
    // The owner gathers the blocks as they are stored; the service holds one at a time.
    std::vector<uint8_t> gathered;
    size_t largest = 0;
    b.receive.BlockResultSignal().Connect([&](IBlockDataTransferService::BlockResult& result) {
        const std::vector<uint8_t>* block = nullptr;
        // A completed result comes with no new block, so it is skipped. The copy is made inside
        // the handler because GetData gives a pointer to the one block held, and the next block
        // takes its place.
        if (result.completed || !b.receive.GetData(kToA, block)) return;
        gathered.insert(gathered.end(), block->begin(), block->end());
        largest = std::max(largest, block->size());
    });
    ASSERT_TRUE(a.send.StartSend(kToB));
    const std::vector<std::string> log = Exchange(a, b);
    // Four blocks and four acknowledgements make eight lines. Like a file send, a storage send
    // adds no end-of-stream line.
    EXPECT_EQ(log.size(), 2 * blocks);

    ASSERT_FALSE(a.sendResults.empty());
    EXPECT_EQ(a.sendResults.back().reason, IBlockDataTransferService::COMPLETED);
    // For a storage send the result's checksum is the length of the data, and the receive setup
    // above was given the same number.
    EXPECT_EQ(a.sendResults.back().checksum, total);
    EXPECT_TRUE(gathered == expected);
    EXPECT_EQ(largest, 32768u);
    // A storage transfer must not touch the file system on either side.
    EXPECT_EQ(a.files.calls, 0);
    EXPECT_EQ(b.files.calls, 0);
    EXPECT_TRUE(b.receive.EndReceive(kToA));
}

TEST_F(BlockTransferTest, AStorageReceiveHasItsBoundWhateverItAnnounced) {
    Tarvinox::JSONStorage target(nullptr, Model(1));
    unsigned size = 65536;
    // The announced length is the largest 32-bit value, so the announcement itself cannot be what
    // stops the transfer; the service's own kMaxStorageBytes has to.
    ASSERT_EQ(b.receive.SetupReceive(kToA, &target, "/big", size, 0xFFFFFFFF, 0), 0u);
    // Blocks of 65536 bytes (21845 groups of three and one byte alone), handed to the
    // service as the dispatcher hands them, until the bound.
    Tarvinox::BlockTransfer block;
    const std::string data = std::string(87380, 'Q') + "QQ==";
    block.SetParameter("data", data.c_str());
    const uint64_t blocks = Tarvinox::BlockDataReceiveService::kMaxStorageBytes / 65536;
    // Runs one block past the bound: the first `blocks` of them fill it, and the last must be
    // refused.
    for (uint64_t number = 1; number <= blocks + 1; ++number) {
        block.SetParameter("blockno", std::to_string(number).c_str());
        Tarvinox::MessageSignalData received(kToA, true, "block", &block, nullptr);
        b.receive.SignalRaised(received);
    }
    const std::vector<std::string> replies = b.TakeSent();
    ASSERT_EQ(replies.size(), blocks + 1);
    // Replies are indexed from 0, so this is the answer to the last block that fits, and
    // replies[blocks] is the refusal of the one after it.
    EXPECT_EQ(replies[blocks - 1], "@block {\"blockno\":\"" + std::to_string(blocks) + "\"}");
    EXPECT_EQ(replies[blocks], "@block {\"blockno\":\"" + std::to_string(blocks + 1) +
                                   "\",\"error\":\"More data than announced.\"}");
    ASSERT_FALSE(b.receiveResults.empty());
    EXPECT_EQ(b.receiveResults.back().reason, IBlockDataTransferService::PROTOCOL_ERROR);
}

TEST_F(BlockTransferTest, ClosedConnectionEndsEachDirectionOnce) {
    SetUpFile(Bytes(100), 10);
    unsigned size = 10;
    // A now has a transfer in both directions on one connection, so a single close has to end two
    // records, one in each service.
    ASSERT_EQ(a.receive.SetupReceive(kToB, a.files.Create("back", true), "back", size, 5), 0u);
    ASSERT_TRUE(a.send.StartSend(kToB));
    b.Receive(a.TakeSent().at(0));
    a.transport.Close(kToB);
    a.transport.Close(kToB);
    // The acknowledgement from B is not carried to A, so A has raised no progress result for block
    // 1: the close is its only one. The second Close finds no records and adds nothing.
    ASSERT_EQ(a.sendResults.size(), 1u);
    ASSERT_EQ(a.receiveResults.size(), 1u);
    EXPECT_EQ(a.sendResults[0].reason, IBlockDataTransferService::CONNECTION_CLOSED);
    EXPECT_EQ(a.sendResults[0].direction, IBlockDataTransferService::SEND);
    EXPECT_EQ(a.sendResults[0].blockNumber, 1u);
    EXPECT_EQ(a.receiveResults[0].reason, IBlockDataTransferService::CONNECTION_CLOSED);
    EXPECT_EQ(a.receiveResults[0].direction, IBlockDataTransferService::RECV);
    IBlockDataTransferService::BlockDataStruct stats;
    EXPECT_FALSE(a.send.GetTransferStats(kToB, stats));
    EXPECT_FALSE(a.receive.GetTransferStats(kToB, stats));

    b.transport.Close(kToA);
    // B had already stored block 1, so its progress result comes first and the close second.
    ASSERT_EQ(b.receiveResults.size(), 2u);
    EXPECT_EQ(b.receiveResults[1].reason, IBlockDataTransferService::CONNECTION_CLOSED);
    // Ten bytes need four Base64 groups, which is 16 characters.
    EXPECT_EQ(b.receiveResults[1].transferred, 16u);
    EXPECT_FALSE(b.receive.GetTransferStats(kToA, stats));
    EXPECT_TRUE(b.sendResults.empty());
}

TEST_F(BlockTransferTest, GrantsAreTheSameOnBothSides) {
    const struct {
        unsigned requested;
        unsigned granted;
    } sizes[] = {{0, 32768}, {1024, 1024}, {65536, 65536}, {65537, 65536}, {268435456, 65536}};
    Tarvinox::FileSystemImpl library;
    Tarvinox::JSONStorage storage(nullptr, Model(1));
    GenerousStorage generous(Model(1));
    // The fake file system's `grant` changes between the rounds while the expected sizes do not,
    // so its offer must not lift a transfer over the cap.
    for (uint32_t grant : {0u, 268435456u}) {
        for (const auto& s : sizes) {
            BlockPeer side(kToB);
            side.files.grant = grant;
            IFileSystem::ListFilesItem item;
            unsigned size = s.requested;
            ASSERT_EQ(side.send.SetupSend(kToB, side.files.OpenWith("in", Bytes(1)), item, size), 0u);
            EXPECT_EQ(size, s.granted) << s.requested << " file send, grant " << grant;
            // SetupSend has written its grant into `size`, so the request is put back before the
            // receive side is asked.
            size = s.requested;
            ASSERT_EQ(side.receive.SetupReceive(kToB, side.files.Create("out", true), "out", size, 1), 0u);
            EXPECT_EQ(size, s.granted) << s.requested << " file receive, grant " << grant;
            // Asks again for the same size on the live transfers and reads the grant from the
            // record, so an update must follow the same rule as a setup.
            for (bool receiving : {false, true}) {
                    ASSERT_TRUE(receiving ? side.receive.UpdateBlockSize(kToB, true, s.requested)
                                      : side.send.UpdateBlockSize(kToB, false, s.requested));
                IBlockDataTransferService::BlockDataStruct stats;
                ASSERT_TRUE(receiving ? side.receive.GetTransferStats(kToB, stats)
                                      : side.send.GetTransferStats(kToB, stats));
                EXPECT_EQ(stats.blockSize, s.granted) << s.requested << " update, grant " << grant;
            }
        }
    }
    // The cast gives both list elements one pointer type, without which the braced list has no
    // type to deduce.
    for (Tarvinox::JSONStorage* store : {&storage, static_cast<Tarvinox::JSONStorage*>(&generous)}) {
        for (const auto& s : sizes) {
            BlockPeer side(kToB);
            ASSERT_EQ(side.send.SetupSend(kToB, store, "/big", s.requested, 0), 0u);
            IBlockDataTransferService::BlockDataStruct stats;
            // The storage form of SetupSend takes the block size by value, so the grant has to be
            // read from the stats. SetupReceive below writes it back into `size`.
            ASSERT_TRUE(side.send.GetTransferStats(kToB, stats));
            EXPECT_EQ(stats.blockSize, s.granted) << s.requested << " storage send";
            unsigned size = s.requested;
            ASSERT_EQ(side.receive.SetupReceive(kToB, store, "/big", size, 1, 0), 0u);
            EXPECT_EQ(size, s.granted) << s.requested << " storage receive";
        }
    }
    for (const auto& s : sizes) {
        // Checks the rule by itself, with the offer of the library's own file system in place of
        // the fake one.
        EXPECT_EQ(BlockDataTransferService::GrantBlockSize(s.requested, library.GetBlockSizeFile(false, s.requested)),
                  s.granted);
    }
}

TEST(BlockTransfer, ReasonTexts) {
    dispatchertest::FakeTransport transport;
    MemoryFileSystem files;
    Tarvinox::BlockDataSendService send(&transport, &files);
    // The position in this table is the numeric value of the reason, so the texts must stay in the
    // order of the enumeration, and a new reason needs a new entry and a higher loop bound.
    const char* const texts[] = {"Not started",    "In progress",       "Completed",        "Cancelled",
                                 "Protocol error", "Connection closed", "Invalid checksum", "File read error"};
    for (int reason = 0; reason < 8; ++reason) {
        EXPECT_EQ(send.LookupCompletedReason(static_cast<Reason>(reason)), texts[reason]);
    }
}

TEST(BlockTransferDeathTest, WiringErrorsStopTheProgram) {
    dispatchertest::FakeTransport transport;
    MemoryFileSystem files;
    // EXPECT_DEATH runs its statement in a child process and looks for the text in what that
    // process writes to stderr. The texts here are conditions from the services, so renaming a
    // variable in one of them breaks this test.
    EXPECT_DEATH(Tarvinox::BlockDataSendService(&transport, nullptr), "_fileSystem != NULL");
    Tarvinox::BlockDataSendService send(&transport, &files);
    Tarvinox::BlockDataReceiveService receive(&transport, &files);
    // A service accepts its own direction alone; the check must stop the program even though no
    // transfer exists on this connection.
    EXPECT_DEATH(send.CancelTransfer(kToB, IBlockDataTransferService::RECV, IBlockDataTransferService::CANCELLED),
                 "direction == SEND");
    EXPECT_DEATH(receive.CancelTransfer(kToB, IBlockDataTransferService::SEND, IBlockDataTransferService::CANCELLED),
                 "direction == RECV");
    // The valid reasons are 0 to 7, with FILE_READ_ERROR last, so 8 is the first value out of
    // range.
    EXPECT_DEATH(send.LookupCompletedReason(static_cast<Reason>(8)), "reason <= FILE_READ_ERROR");
}

}  // namespace
