// The file transfer service inside the runtime on the fake transport: a scripted peer's
// lines and what the device answers, and two devices back to back putting and getting
// files, with the results each file system is told of.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "CommandQueue.h"
#include "FakeTransport.h"
#include "FileTransferService.h"
#include "TransferPace.h"
#include "JSONStorage.h"
#include "RecordingDeviceState.h"
#include "RunTarvinox.h"
#include "TransferFileSystem.h"

namespace {

using Tarvinox::ConnectionHandle;
using Tarvinox::FileTransferService;
using Tarvinox::IFileSystem;
using servicestest::MemoryFileSystem;

// Handles here are plain numbers cast to the handle type and told apart by value. Device a in the
// two-device tests talks to kToB and device b to kToA; the single-device tests use kToA for their
// scripted peer.
ConnectionHandle const kToB = reinterpret_cast<ConnectionHandle>(0xB000);
ConnectionHandle const kToA = reinterpret_cast<ConnectionHandle>(0xA000);

/// One device: the runtime with its file system and device state on a fake transport,
/// connected to one peer.
class FilePeer {
public:
    // The body runs once every member is built, so the runtime already exists when the connection
    // result is raised. The device therefore knows its peer before the first line is offered.
    explicit FilePeer(ConnectionHandle peer) : peer(peer) {
        Tarvinox::IOstrelSignals::ConnectionResult opened;
        opened.connection = peer;
        opened.isConnected = true;
        transport.ConnectionResultSignal().Raise(opened);
    }
    // The command queue outlives the device, because it is shared by the whole process. Dropping
    // this peer's entries here keeps a block or command still awaiting its reply from reaching the
    // next test, which uses the same handle values. The destructor body runs before the members
    // go, so the transport handed to the queue is still alive.
    ~FilePeer() { Tarvinox::CommandQueue(&transport).ConnectionClosed(peer); }
    // The runtime holds pointers to the transport, storage, device state and file system beside
    // it. A copy would leave its runtime pointing into the object it was copied from.
    FilePeer(const FilePeer&) = delete;
    FilePeer& operator=(const FilePeer&) = delete;

    FileTransferService& Service() { return *runtime.GetFileTransferService(); }
    /// The lines sent since the last call, without their line feeds.
    std::vector<std::string> TakeSent() {
        std::vector<std::string> lines;
        // Every line in the transport's list is taken, whichever peer it was sent to. A test with
        // several peers must therefore take the lines after each offer to know whose answer it
        // has.
        for (const auto& sent : transport.sent) {
            std::string bytes = sent.bytes;
            // One line feed is cut off at most, and an empty entry is left alone, since back()
            // must not be called on an empty string.
            if (!bytes.empty() && bytes.back() == '\n') bytes.pop_back();
            lines.push_back(bytes);
        }
        // Clearing the list is what makes the next call return newer lines only. Without it each
        // step would see the answers of the earlier steps again.
        transport.sent.clear();
        return lines;
    }
    /// Receives `line` from the peer and gives what the device sent in answer.
    std::vector<std::string> Receive(const std::string& line) {
        // The device answers inside Offer, so the lines can be taken straight afterwards with no
        // waiting. An empty result means that the line was met with silence.
        transport.Offer(peer, line + "\n");
        return TakeSent();
    }

    ConnectionHandle peer;
    // The order of these members matters. The runtime is given the addresses of the others, so it
    // is declared last: members are built in the order of declaration and destroyed in reverse,
    // which lets the runtime start after them and go before them.
    dispatchertest::FakeTransport transport;
    servicestest::TransferFileSystem files;
    servicestest::RecordingDeviceState deviceState;
    Tarvinox::JSONStorage storage{nullptr, R"({"name": {".type": "param", ".value": "x"}})"};
    Tarvinox::RunTarvinox runtime{&transport, &storage, &deviceState, &files, nullptr};
};

/// Hands the lines each side sent to the other until neither sends more.
std::vector<std::string> Exchange(FilePeer& a, FilePeer& b) {
    std::vector<std::string> log;
    // A round delivers A's waiting lines first and then takes B's, so B's answers appear in the
    // log in the same round, while A's answers to those wait for the next one. The loop ends after
    // a round in which both sides were silent; two devices that kept answering each other would
    // hang it.
    for (;;) {
        const std::vector<std::string> fromA = a.TakeSent();
        for (const std::string& line : fromA) {
            log.push_back("A>B: " + line);
            // The line is offered under the receiving device's own handle for its peer, because
            // that is the connection it knows the sender by.
            b.transport.Offer(b.peer, line + "\n");
        }
        const std::vector<std::string> fromB = b.TakeSent();
        for (const std::string& line : fromB) {
            log.push_back("B>A: " + line);
            a.transport.Offer(a.peer, line + "\n");
        }
        if (fromA.empty() && fromB.empty()) return log;
    }
}

// The begin announces 3 bytes, counted as they will stand in the file. The length in the closing
// "End" is counted differently: it is the number of base64 characters that were sent.
const char* const kBeginAcc = R"(putfile {"State":"Begin","path":"acc.bin","length":"3","blocksize":"1024"})";
// QUJD is base64 for ABC, so this block puts 3 bytes in the file and adds 4 to the count that
// "End" must name. Blocks are numbered from 1.
const char* const kBlockAbc = R"(block {"blockno":"1","data":"QUJD"})";

/// A peer's lines, each with every line the device sends in answer.
struct Step {
    std::string line;
    std::vector<std::string> answers;
};

// One scripted conversation with a fresh device. The steps build on each other, so their order is
// part of the case. In a result such as "put 0 1 -" the last number is 1 for success and 0 for
// failure, and the text behind it is the error, or "-" when there is none.
struct PeerCase {
    // The name becomes part of the GoogleTest test name, so it must be unique among the cases and
    // made of letters, digits and underscores.
    const char* name;
    std::vector<Step> steps;
    /// The file system's results at the end.
    std::vector<std::string> results;
    /// "acc.bin" at the end ("-" when it is not there).
    std::string accBin;
};

class FileTransferServiceTest : public testing::TestWithParam<PeerCase> {};

// The steps run on one device, and the answers are compared as whole lines in the order they were
// sent. EXPECT is used so that a wrong answer does not stop the later steps, and the failing
// step's line is printed with the failure.
TEST_P(FileTransferServiceTest, ThePeersLinesAreAnswered) {
    const PeerCase& c = GetParam();
    FilePeer device(kToA);
    // This file is there for the cases that read, list or try to delete an existing file. Its 3
    // bytes XYZ travel as the 4 characters WFla.
    device.files.files["old.bin"] = {'X', 'Y', 'Z'};
    for (const Step& step : c.steps) {
        EXPECT_EQ(device.Receive(step.line), step.answers) << step.line;
    }
    EXPECT_EQ(device.files.results, c.results);
    // A missing file must be told from an empty one: "-" means no such file, while "" means that
    // it was created and nothing was written. Looking first also keeps Text from being asked about
    // a file that is not there.
    EXPECT_EQ(device.files.files.count("acc.bin") != 0 ? device.files.Text("acc.bin") : "-", c.accBin);
}

// The "End" length counts base64 characters: ABC travels as QUJD, so 4 is accepted and 3 is
// refused, and after REVG has followed the right count is 8. The block size in the answer is the
// one granted: 0 gives 32768, 100000 is cut to 65536, and 1024 stays as asked. A block with the
// wrong number, or one larger than granted, ends the transfer. A refused second begin leaves the
// running transfer and its expected block number as they were.
INSTANTIATE_TEST_SUITE_P(
    Cases, FileTransferServiceTest,
    testing::Values(
        PeerCase{"AFileArrivesInBlocks",
                 {{kBeginAcc, {R"(@putfile {"blocksize":"1024"})"}},
                  {kBlockAbc, {R"(@block {"blockno":"1"})"}},
                  {R"(putfile {"State":"End","length":"4","checksum":"0"})", {R"(@putfile {"ip":"0.0.0.0"})"}}},
                 {"put 0 1 -"},
                 "ABC"},
        PeerCase{"AnEmptyFileArrives",
                 {{R"(putfile {"State":"Begin","path":"acc.bin","length":"0","blocksize":"0"})",
                   {R"(@putfile {"blocksize":"32768"})"}},
                  {R"(putfile {"State":"End","length":"0","checksum":"0"})", {R"(@putfile {"ip":"0.0.0.0"})"}}},
                 {"put 0 1 -"},
                 ""},
        PeerCase{"ARequestWithAnErrorIsEchoed",
                 {{R"(putfile {"State":"End","error":"Cancelled"})", {R"(@putfile {"error":"Cancelled"})"}}},
                 {},
                 "-"},
        PeerCase{"ALowerCaseBeginStarts",
                 {{R"(putfile {"State":"begin","path":"acc.bin","length":"3","blocksize":"100000"})",
                   {R"(@putfile {"blocksize":"65536"})"}},
                  {kBlockAbc, {R"(@block {"blockno":"1"})"}}},
                 {},
                 "ABC"},
        PeerCase{"ASecondBeginKeepsTheRunningTransferAndItsFile",
                 {{kBeginAcc, {R"(@putfile {"blocksize":"1024"})"}},
                  {kBlockAbc, {R"(@block {"blockno":"1"})"}},
                  {kBeginAcc, {R"(@putfile {"error":"Already in progress."})"}},
                  {R"(block {"blockno":"2","data":"REVG"})", {R"(@block {"blockno":"2"})"}},
                  {R"(putfile {"State":"End","length":"8","checksum":"0"})", {R"(@putfile {"ip":"0.0.0.0"})"}}},
                 {"put 0 1 -"},
                 "ABCDEF"},
        PeerCase{"AnEndWithTheByteCountIsRefusedAndTheFileKept",
                 {{kBeginAcc, {R"(@putfile {"blocksize":"1024"})"}},
                  {kBlockAbc, {R"(@block {"blockno":"1"})"}},
                  {R"(putfile {"State":"End","length":"3","checksum":"0"})",
                   {R"(@putfile {"error":"Lengths do not match."})"}},
                  {R"(putfile {"State":"End","length":"4"})", {R"(@putfile {"error":"No transfer in progress."})"}}},
                 {"put 0 0 Lengths do not match."},
                 "ABC"},
        PeerCase{"AWrongChecksumIsRefused",
                 {{kBeginAcc, {R"(@putfile {"blocksize":"1024"})"}},
                  {R"(putfile {"State":"END","checksum":"7"})", {R"(@putfile {"error":"Checksum error."})"}}},
                 {"put 0 0 Checksum error."},
                 ""},
        PeerCase{"AFailedReceiveIsReportedOnce",
                 {{kBeginAcc, {R"(@putfile {"blocksize":"1024"})"}},
                  {R"(block {"blockno":"2","data":"QUJD"})",
                   {R"(@block {"blockno":"2","error":"Expecting block number 1."})"}},
                  {R"(putfile {"State":"End","error":"Protocol error"})", {R"(@putfile {"error":"Protocol error"})"}},
                  {kBeginAcc, {R"(@putfile {"blocksize":"1024"})"}}},
                 {"put 0 0 Protocol error"},
                 ""},
        PeerCase{"MissingPartsAreNamedInOrder",
                 {{R"(putfile {"path":"acc.bin"})", {R"(@putfile {"error":"State is required."})"}},
                  {R"(putfile {"State":"Middle"})", {R"(@putfile {"error":"Invalid state parameter."})"}},
                  {R"(putfile {"State":"Begin"})", {R"(@putfile {"error":"Path is required."})"}},
                  {R"(putfile {"State":"Begin","path":"acc.bin"})", {R"(@putfile {"error":"Length is required."})"}},
                  {R"(putfile {"State":"Begin","path":"acc.bin","length":"3"})",
                   {R"(@putfile {"error":"Blocksize is required."})"}},
                  {R"(getfile {"State":"Begin","blocksize":"3"})", {R"(@getfile {"error":"Path is required."})"}},
                  {R"(getfile {"State":"Begin","path":"old.bin"})", {R"(@getfile {"error":"Blocksize is required."})"}},
                  {R"(getfile {})", {R"(@getfile {"error":"State is required."})"}},
                  {R"(getfile {"State":"x"})", {R"(@getfile {"error":"Invalid state parameter."})"}},
                  {R"(getfile {"State":"End"})", {R"(@getfile {"error":"No transfer in progress."})"}}},
                 {},
                 "-"},
        PeerCase{"AMissingFileIsNotFoundAndNoBlockGoes",
                 {{R"(getfile {"State":"Begin","path":"none.bin","blocksize":"16"})",
                   {R"(@getfile {"error":"File not found."})"}}},
                 {},
                 "-"},
        PeerCase{"AFileIsServedAndTheEndCompared",
                 {{R"(getfile {"State":"Begin","path":"old.bin","blocksize":"1024"})",
                   {R"(@getfile {"blocksize":"1024","length":"3"})", R"(block {"blockno":"1","data":"WFla"})"}},
                  {R"(getfile {"State":"Begin","path":"old.bin","blocksize":"1024"})",
                   {R"(@getfile {"error":"Already in progress."})"}},
                  {R"(@block {"blockno":"1"})", {"block {}"}},
                  {"@block {}", {}},
                  {R"(getfile {"State":"End","length":"4","checksum":"0"})", {"@getfile {}"}}},
                 {"get 1 1 -"},
                 "-"},
        PeerCase{"AServedEndWithOtherCountsIsReported",
                 {{R"(getfile {"State":"Begin","path":"old.bin","blocksize":"2"})",
                   {R"(@getfile {"blocksize":"2","length":"3"})", R"(block {"blockno":"1","data":"WFk="})"}},
                  {R"(getfile {"State":"End","length":"4","checksum":"1"})",
                   {R"(@getfile {"error":"Checksums do not match."})"}},
                  {R"(@block {"blockno":"1"})", {}}},
                 {"get 0 0 Checksums do not match."},
                 "-"},
        PeerCase{"StrayRepliesAndBlocksChangeNothing",
                 {{R"(@putfile {"blocksize":"16"})", {}},
                  {R"(@getfile {"error":"x"})", {}},
                  {R"(@block {"blockno":"1"})", {}},
                  {R"(block {"blockno":"1","data":"QUJD"})", {}},
                  {R"(@deletefile {"path":"old.bin"})", {}},
                  {R"(cancelputfile {})", {}}},
                 {},
                 "-"},
        PeerCase{"PlainWordsAnswerFromTheFileSystem",
                 {{R"(deletefile {"path":"old.bin"})",
                   {R"(@Error {"ErrorMessage":"\"No transfer in progress.\"","OriginalMessage":"deletefile {\"path\":\"old.bin\"}"})"}},
                  {R"(freespace {"path":"."})", {R"(@freespace {"size":"1000"})"}},
                  {R"(freespace {})",
                   {R"(@Error {"ErrorMessage":"\"Path is required.\"","OriginalMessage":"freespace {}"})"}},
                  {R"(mkdir {"path":"d"})",
                   {R"(@Error {"ErrorMessage":"\"Not found or readonly.\"","OriginalMessage":"mkdir {\"path\":\"d\"}"})"}},
                  {R"(rmdir {"path":""})",
                   {R"(@Error {"ErrorMessage":"\"Path is required.\"","OriginalMessage":"rmdir {\"path\":\"\"}"})"}},
                  {R"(listfiles {"path":"old.bin"})",
                   {R"(@listfiles {"files":[{"checksum":null,"creationdate":null,"modifieddate":null,"name":"old.bin","readonly":null,"size":3,"version":null}],"path":"old.bin"})"}},
                  {R"(listfiles {"path":"none"})", {R"(@listfiles {"error":"Path not found.","path":"none"})"}},
                  {R"(fwupdate {})", {R"(@fwupdate {"error":"refused"})"}}},
                 {},
                 "-"},
        PeerCase{"AFailedBlockLeavesItsFileForTheSendersDeleteFile",
                 {{kBeginAcc, {R"(@putfile {"blocksize":"1024"})"}},
                  {kBlockAbc, {R"(@block {"blockno":"1"})"}},
                  {R"(block {"blockno":"3","data":"QUJD"})",
                   {R"(@block {"blockno":"3","error":"Expecting block number 2."})"}},
                  {R"(deletefile {"path":"acc.bin"})", {R"(@deletefile {"path":"acc.bin"})"}},
                  {R"(putfile {"State":"End","length":"4"})", {R"(@putfile {"error":"No transfer in progress."})"}}},
                 {"put 0 0 Protocol error"},
                 "-"},
        PeerCase{"ABlockLargerThanGrantedEndsTheTransfer",
                 {{R"(putfile {"State":"Begin","path":"acc.bin","length":"6","blocksize":"2"})",
                   {R"(@putfile {"blocksize":"2"})"}},
                  {kBlockAbc, {R"(@block {"blockno":"1","error":"Block larger than the block size."})"}},
                  {R"(putfile {"State":"End","length":"4"})", {R"(@putfile {"error":"No transfer in progress."})"}}},
                 {"put 0 0 Protocol error"},
                 ""},
        PeerCase{"AListingOrDeleteWithoutAPathIsRefusedAsTheOtherWordsAre",
                 {{R"(listfiles {})", {R"(@listfiles {"error":"Path is required."})"}},
                  {R"(listfiles {"path":""})", {R"(@listfiles {"error":"Path is required."})"}},
                  {R"(listfiles {"path":"old.bin\u0000.x"})", {R"(@listfiles {"error":"Path is required."})"}},
                  {R"(deletefile {})",
                   {R"(@Error {"ErrorMessage":"\"Path is required.\"","OriginalMessage":"deletefile {}"})"}}},
                 {},
                 "-"},
        PeerCase{"APathWithANulIsNoPath",
                 {{R"(putfile {"State":"Begin","path":"acc.bin\u0000.x","length":"3","blocksize":"1024"})",
                   {R"(@putfile {"error":"Path is required."})"}},
                  {R"(putfile ["acc.bin\u0000.x","Begin","3","1024"])", {R"(@putfile {"error":"Path is required."})"}},
                  {R"(getfile {"State":"Begin","path":"old.bin\u0000.x","blocksize":"16"})",
                   {R"(@getfile {"error":"Path is required."})"}}},
                 {},
                 "-"},
        PeerCase{"DeleteFileWhileReceivingClosesTheFileFirst",
                 {{kBeginAcc, {R"(@putfile {"blocksize":"1024"})"}},
                  {kBlockAbc, {R"(@block {"blockno":"1"})"}},
                  {R"(deletefile {"path":"acc.bin"})", {R"(@deletefile {"path":"acc.bin"})"}},
                  {R"(block {"blockno":"2","data":"QUJD"})",
                   {R"(@block {"blockno":"2","error":"No transfer in progress."})"}}},
                 {},
                 "-"}),
    [](const testing::TestParamInfo<PeerCase>& info) { return std::string(info.param.name); });

// Deleting a file that is being received has to end the receive first, or a later block would be
// written through a handle to a deleted file. This checks the state left inside the services,
// beyond the answers on the line.
TEST(FileTransferServiceDeleteTest, TheReceiveEndsBeforeItsFileIsDeleted) {
    FilePeer device(kToA);
    device.Receive(kBeginAcc);
    device.Receive(kBlockAbc);
    EXPECT_EQ(device.Receive(R"(deletefile {"path":"acc.bin"})"),
              std::vector<std::string>{R"(@deletefile {"path":"acc.bin"})"});
    // The peer's entry stays after the delete, but it no longer holds an open file. This is an
    // ASSERT because the next line looks the entry up with at(), which throws when there is none.
    ASSERT_EQ(device.Service().RecvFiles().count(kToA), 1u);
    EXPECT_EQ(device.Service().RecvFiles().at(kToA).handle, IFileSystem::kNoFile);
    Tarvinox::IBlockDataTransferService::BlockDataStruct stats;
    // A false return shows that the block service has dropped its side of the receive too. Only
    // the return value counts here; the stats are not read.
    EXPECT_FALSE(device.runtime.GetBlockReceiveService()->GetTransferStats(kToA, stats));
    EXPECT_EQ(device.files.files.count("acc.bin"), 0u);
}

// An acknowledged block does not yet mean a stored file. The first half lets the append succeed
// and the close fail, the second fails the append itself, and neither may end in a success result.
TEST(FileTransferServiceFailureTest, AFileThatCannotBeWrittenIsNeverASuccess) {
    // The bytes were taken, but the close (where a full disk shows) fails.
    FilePeer closing(kToA);
    // The outcome is set before the begin, yet it shows first at "End", because that is where the
    // file is closed. The block before it is still acknowledged.
    closing.files.close = MemoryFileSystem::Outcome::Fail;
    closing.Receive(kBeginAcc);
    EXPECT_EQ(closing.Receive(kBlockAbc), std::vector<std::string>{R"(@block {"blockno":"1"})"});
    EXPECT_EQ(closing.Receive(R"(putfile {"State":"End","length":"4","checksum":"0"})"),
              std::vector<std::string>{R"(@putfile {"error":"Cannot write to local file."})"});
    EXPECT_EQ(closing.files.results, std::vector<std::string>{"put 0 0 Cannot write to local file."});

    // An append that fails ends the transfer at its block.
    FilePeer appending(kToA);
    appending.files.append = MemoryFileSystem::Outcome::Fail;
    appending.Receive(kBeginAcc);
    EXPECT_EQ(appending.Receive(kBlockAbc),
              std::vector<std::string>{R"(@block {"blockno":"1","error":"Cannot write to local file."})"});
    // The transfer was already over at its failed block, so the correct count of 4 does not help:
    // there is nothing left for this "End" to close.
    EXPECT_EQ(appending.Receive(R"(putfile {"State":"End","length":"4","checksum":"0"})"),
              std::vector<std::string>{R"(@putfile {"error":"No transfer in progress."})"});
    EXPECT_EQ(appending.files.results, std::vector<std::string>{"put 0 0 File read error"});
}

// The begin succeeds, since the file exists and its size can be told, and the failure comes when
// the first block is read. The peer hears of it in a line of its own right behind the begin's
// answer.
TEST(FileTransferServiceFailureTest, AServedFileThatCannotBeReadIsNeverASuccess) {
    FilePeer device(kToA);
    device.files.files["old.bin"] = {'X', 'Y', 'Z'};
    device.files.read = MemoryFileSystem::Outcome::Fail;
    EXPECT_EQ(device.Receive(R"(getfile {"State":"Begin","path":"old.bin","blocksize":"1024"})"),
              (std::vector<std::string>{R"(@getfile {"blocksize":"1024","length":"3"})",
                                        R"(putfile {"State":"End","error":"File read error"})"}));
    // The receiver got nothing and says so: its counts agree with nothing sent.
    EXPECT_EQ(device.Receive(R"(getfile {"State":"End","length":"0","checksum":"0"})"),
              std::vector<std::string>{R"(@getfile {"error":"File read error"})"});
    EXPECT_EQ(device.files.results, std::vector<std::string>{"get 0 0 File read error"});
}

// Three peers share one device, and the right to a file is held across connections, not just
// within one. A writer shuts out other writers and readers, a reader shuts out writers, and
// several readers can share a file.
TEST(FileTransferServiceSharingTest, OneFileHasOneWriterAndNoReaderWhileWritten) {
    ConnectionHandle const kPeerB = reinterpret_cast<ConnectionHandle>(0xC000);
    FilePeer device(kToA);
    device.files.files["old.bin"] = {'X', 'Y', 'Z'};
    // This peer's lines are offered straight to the transport, and the answers are taken at once
    // so that they cannot mix with those of another peer.
    const auto fromB = [&device, kPeerB](const std::string& line) {
        device.transport.Offer(kPeerB, line + "\n");
        return device.TakeSent();
    };
    EXPECT_EQ(device.Receive(kBeginAcc), std::vector<std::string>{R"(@putfile {"blocksize":"1024"})"});
    EXPECT_EQ(fromB(R"(putfile {"State":"Begin","path":"acc.bin","length":"3","blocksize":"1024"})"),
              std::vector<std::string>{R"(@putfile {"error":"Already in progress."})"});
    EXPECT_EQ(fromB(R"(getfile {"State":"Begin","path":"acc.bin","blocksize":"1024"})"),
              std::vector<std::string>{R"(@getfile {"error":"Already in progress."})"});
    // The two refused requests have left the writer alone: its first block is still number 1 and
    // is still accepted.
    EXPECT_EQ(device.Receive(kBlockAbc), std::vector<std::string>{R"(@block {"blockno":"1"})"});

    // A file being read is written by nobody, and read by anybody.
    EXPECT_EQ(fromB(R"(getfile {"State":"Begin","path":"old.bin","blocksize":"1024"})"),
              (std::vector<std::string>{R"(@getfile {"blocksize":"1024","length":"3"})",
                                        R"(block {"blockno":"1","data":"WFla"})"}));
    ConnectionHandle const kPeerC = reinterpret_cast<ConnectionHandle>(0xD000);
    device.transport.Offer(kPeerC, R"(putfile {"State":"Begin","path":"old.bin","length":"3","blocksize":"1024"})"
                                   "\n");
    EXPECT_EQ(device.TakeSent(), std::vector<std::string>{R"(@putfile {"error":"Already in progress."})"});
    device.transport.Offer(kPeerC, R"(getfile {"State":"Begin","path":"old.bin","blocksize":"1024"})"
                                   "\n");
    // The two lines are the begin's answer and the first block, so a second reader is served while
    // the first is still at it.
    EXPECT_EQ(device.TakeSent().size(), 2u);
    // An accepted put empties the file it names. The full text shows that the refused one was
    // turned away before it touched the file.
    EXPECT_EQ(device.files.Text("old.bin"), "XYZ");

    // The count is 4 because the single block QUJD has 4 characters. The reads of the other file
    // that are still open do not hold this end up.
    EXPECT_EQ(device.Receive(R"(putfile {"State":"End","length":"4","checksum":"0"})"),
              std::vector<std::string>{R"(@putfile {"ip":"0.0.0.0"})"});
    EXPECT_EQ(device.files.Text("acc.bin"), "ABC");
    EXPECT_EQ(device.files.results, std::vector<std::string>{"put 0 1 -"});
    // Once written, the file is free again.
    EXPECT_EQ(fromB(R"(putfile {"State":"Begin","path":"acc.bin","length":"3","blocksize":"1024"})"),
              std::vector<std::string>{R"(@putfile {"blocksize":"1024"})"});
    // The command queue is process-wide: the blocks awaiting replies go with the test.
    for (ConnectionHandle peer : {kPeerB, kPeerC}) Tarvinox::CommandQueue(&device.transport).ConnectionClosed(peer);
}

TEST(FileTransferServiceStallTest, ATransferThatStopsMovingIsEndedAndItsFileFreed) {
    ConnectionHandle const kReader = reinterpret_cast<ConnectionHandle>(0xC000);
    ConnectionHandle const kOther = reinterpret_cast<ConnectionHandle>(0xD000);
    FilePeer device(kToA);
    device.files.files["old.bin"] = {'X', 'Y', 'Z'};
    const auto from = [&device](ConnectionHandle peer, const std::string& line) {
        device.transport.Offer(peer, line + "\n");
        return device.TakeSent();
    };
    // The time is taken before either transfer begins. A check at this time plus the window less
    // one second is therefore less than a window after both begins, however slowly the test runs.
    const auto stalledSince = std::chrono::steady_clock::now();
    // A writer that begins and sends no block, and a reader that takes one block of three
    // and never acknowledges it.
    EXPECT_EQ(device.Receive(kBeginAcc), std::vector<std::string>{R"(@putfile {"blocksize":"1024"})"});
    // The two lines are the begin's answer and block 1, which holds a single byte because the
    // reader asked for blocks of that size. The missing acknowledgement keeps the read open with
    // two bytes still to go.
    EXPECT_EQ(from(kReader, R"(getfile {"State":"Begin","path":"old.bin","blocksize":"1"})").size(), 2u);
    const std::string putAcc = R"(putfile {"State":"Begin","path":"acc.bin","length":"3","blocksize":"1024"})";
    const std::string putOld = R"(putfile {"State":"Begin","path":"old.bin","length":"3","blocksize":"1024"})";
    const std::vector<std::string> busy{R"(@putfile {"error":"Already in progress."})"};
    const std::vector<std::string> taken{R"(@putfile {"blocksize":"1024"})"};

    device.Service().ExpireStalled(stalledSince + Tarvinox::TransferPace::kWindow - std::chrono::seconds(1));
    // Both files are asked for by a third peer: one is held by the stalled writer and the other by
    // the stalled reader. Each refusal shows that the early check ended neither transfer.
    EXPECT_EQ(from(kOther, putAcc), busy);
    EXPECT_EQ(from(kOther, putOld), busy);
    EXPECT_EQ(device.files.results, std::vector<std::string>{});

    // The clock is read again here, after both begins, so that adding a full window is sure to
    // reach the end of the window of both.
    device.Service().ExpireStalled(std::chrono::steady_clock::now() + Tarvinox::TransferPace::kWindow);
    // Both files are free, and the receive's end is reported once (the send's end goes to
    // its reader, behind the block it never acknowledged).
    EXPECT_EQ(device.files.results, std::vector<std::string>{"put 0 0 Cancelled"});
    EXPECT_EQ(from(kOther, putOld), taken);
    // The file is empty because the put just accepted has emptied it, which shows that the
    // reader's hold on it is gone.
    EXPECT_EQ(device.files.Text("old.bin"), "");
    // The former reader can start a put at once, although the block sent to it earlier was not
    // acknowledged.
    EXPECT_EQ(from(kReader, putAcc), taken);
    // Once over, a transfer is not ended twice.
    device.Service().ExpireStalled(std::chrono::steady_clock::now() + Tarvinox::TransferPace::kWindow / 2);
    // The check before this line looks half a window ahead, which is too early for the two puts
    // just accepted. A second entry could thus come only from a transfer that had already been
    // ended.
    EXPECT_EQ(device.files.results, std::vector<std::string>{"put 0 0 Cancelled"});
    for (ConnectionHandle peer : {kReader, kOther}) Tarvinox::CommandQueue(&device.transport).ConnectionClosed(peer);
}

// The times are worked out instead of waited for. A transfer keeps its pace when it moves the
// floor, or whatever is left if that is less, within a window of 30 seconds, and the next window
// counts from the moment it did so. The floor moved at second 10 and nothing after is thus behind
// at second 40.
TEST(TransferPace, ATransferMustMoveItsFloorOrItsRestWithinEachWindow) {
    using Tarvinox::TransferPace;
    using std::chrono::seconds;
    // The cases use the constant itself, so they hold if the floor is changed, as long as it stays
    // above 65536 bytes: one case needs a block of that size every 29 seconds to be too slow.
    constexpr uint64_t kFloor = TransferPace::kFloorBytes;
    const struct {
        const char* name;
        // A length of 0 stands for unknown, and then the floor alone decides. With a length of
        // 100, moving 100 bytes by second 29 is enough, while 99 bytes leave the transfer behind
        // at second 31.
        uint64_t length;
        std::vector<std::pair<int, uint64_t>> moves;  ///< second, bytes moved in all by then
        int at;                                       ///< the second asked about
        bool behind;
    } cases[] = {
        {"nothing moved within the window", 1 << 20, {}, 30, true},
        {"nothing moved, not yet a window", 1 << 20, {}, 29, false},
        {"a byte every 25 s", 1 << 20, {{25, 1}, {50, 2}, {75, 3}}, 76, true},
        {"a byte every 25 s, not yet a window", 1 << 20, {{25, 1}}, 29, false},
        {"a block of the largest size every 29 s", 1 << 24, {{29, 65536}, {58, 131072}}, 59, true},
        {"the floor every 29 s", 1 << 24, {{29, kFloor}, {58, 2 * kFloor}, {87, 3 * kFloor}}, 116, false},
        {"the floor, then nothing", 1 << 24, {{10, kFloor}}, 40, true},
        {"the rest when less than the floor", 100, {{29, 100}}, 58, false},
        {"not all of a short rest", 100, {{29, 99}}, 31, true},
        {"of unknown length, by the floor", 0, {{29, kFloor}}, 58, false},
        {"past its length, by the floor", 100, {{1, 100}, {29, 100 + kFloor}}, 58, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // An arbitrary point on the clock serves as the start, and every other time is an offset
        // from it, so the test needs no sleep and gives the same answer on any machine.
        const TransferPace::Clock::time_point begun{std::chrono::hours(1)};
        TransferPace pace(begun, c.length);
        // Moved is given the running total and not the step: a byte every 25 seconds is passed as
        // 1, 2 and 3. The moves must be listed in order of time.
        for (const auto& [second, bytes] : c.moves) pace.Moved(bytes, begun + seconds(second));
        EXPECT_EQ(pace.Behind(begun + seconds(c.at)), c.behind);
    }
}

// Counting blocks is not enough to tell a live transfer, as a peer could hold a file for hours
// with tiny ones. With 2 of 100000 bytes moved, this one is short of both the floor and its rest.
TEST(FileTransferServiceStallTest, ATransferThatMovesTooLittleIsEndedThoughBlocksKeepComing) {
    FilePeer device(kToA);
    // Taken before the begin, so that the first check, one second short of a window, cannot come
    // too late. The half second added to the second check covers the time until the begin is
    // handled.
    const auto begun = std::chrono::steady_clock::now();
    EXPECT_EQ(device.Receive(R"(putfile {"State":"Begin","path":"acc.bin","length":"100000","blocksize":"1"})"),
              std::vector<std::string>{R"(@putfile {"blocksize":"1"})"});
    // A byte now, and another a second later: blocks keep coming, bytes hardly.
    EXPECT_EQ(device.Receive(R"(block {"blockno":"1","data":"QQ=="})"),
              std::vector<std::string>{R"(@block {"blockno":"1"})"});
    // The service stamps arriving blocks with the real clock, so this wait has to be real. It puts
    // the second block more than a second after the start; at the check half a second past the
    // window, that block is still less than a window old.
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    EXPECT_EQ(device.Receive(R"(block {"blockno":"2","data":"QQ=="})"),
              std::vector<std::string>{R"(@block {"blockno":"2"})"});
    device.Service().ExpireStalled(begun + Tarvinox::TransferPace::kWindow - std::chrono::seconds(1));
    EXPECT_EQ(device.files.results, std::vector<std::string>{});
    // A window after it began, less than its floor moved: it ends, though its last block
    // came less than a window ago.
    device.Service().ExpireStalled(begun + Tarvinox::TransferPace::kWindow + std::chrono::milliseconds(500));
    EXPECT_EQ(device.files.results, std::vector<std::string>{"put 0 0 Cancelled"});
    // The same peer and the same path are accepted again, so neither the connection nor the file
    // is still tied to the ended transfer.
    EXPECT_EQ(device.Receive(kBeginAcc), std::vector<std::string>{R"(@putfile {"blocksize":"1024"})"});
    Tarvinox::CommandQueue(&device.transport).ConnectionClosed(kToA);
}

// ClaimFile lets the device's own program take a file that a peer is writing. Before the limit the
// claim is refused and the transfer goes on; after it the claim ends the transfer. The time is an
// argument, so nothing has to wait.
TEST(FileTransferServiceStallTest, AWriterGivesWayToTheProgramAfterAMinute) {
    FilePeer device(kToA);
    const auto begun = std::chrono::steady_clock::now();
    EXPECT_EQ(device.Receive(kBeginAcc), std::vector<std::string>{R"(@putfile {"blocksize":"1024"})"});
    EXPECT_TRUE(device.Service().ClaimFile("other.bin", begun)) << "a file nobody writes is free";
    EXPECT_FALSE(device.Service().ClaimFile("acc.bin", begun + FileTransferService::kGivesWayAfter -
                                                           std::chrono::seconds(1)));
    // A refused claim must have no side effect: the peer is still the writer, and no result has
    // been reported.
    EXPECT_TRUE(device.Service().IsBeingWritten("acc.bin"));
    EXPECT_EQ(device.files.results, std::vector<std::string>{});
    // However well it moves, a minute on it gives way, ended and reported as a stalled one.
    EXPECT_TRUE(device.Service().ClaimFile("acc.bin", begun + FileTransferService::kGivesWayAfter +
                                                          std::chrono::milliseconds(500)));
    EXPECT_FALSE(device.Service().IsBeingWritten("acc.bin"));
    EXPECT_EQ(device.files.results, std::vector<std::string>{"put 0 0 Cancelled"});
    // The peer may not know yet that its transfer is over and can still send a block. The answer
    // is not looked at here; what counts is that the file, emptied by the begin, stays empty.
    device.Receive(kBlockAbc);
    EXPECT_EQ(device.files.Text("acc.bin"), "") << "its blocks are not written";
    Tarvinox::CommandQueue(&device.transport).ConnectionClosed(kToA);
}

// Files and synchronisations send their data through the same numbered blocks. This places a
// synchronisation between the last block of a served file and its "End", where its counts could be
// mistaken for those of the file.
TEST(FileTransferServiceResultTest, ASynchronisationAfterAServedFileIsNotThatFilesTransfer) {
    FilePeer device(kToA);
    device.files.files["old.bin"] = {'X', 'Y', 'Z'};
    const std::vector<uint8_t> sync = {'A', 'B', 'C', 'D', 'E', 'F'};
    ASSERT_TRUE(device.storage.PutSyncData("/", sync, 6));
    device.Receive(R"(getfile {"State":"Begin","path":"old.bin","blocksize":"1024"})");
    // The empty block tells the receiver that no more data follows. Its acknowledgement closes the
    // flow of blocks, but the result waits for the receiver's "End".
    EXPECT_EQ(device.Receive(R"(@block {"blockno":"1"})"), std::vector<std::string>{"block {}"});
    EXPECT_TRUE(device.Receive("@block {}").empty());
    // The file's data has ended; its "End" is still to come. The storage's data goes now.
    const std::vector<std::string> begun =
        device.Receive(R"(ParameterSync {"Direction":"Receive","State":"Begin","path":"/","Blocksize":"1024"})");
    // This has to stop the test on failure, because the next line reads the second element.
    ASSERT_EQ(begun.size(), 2u);
    // The six bytes ABCDEF travel as these 8 characters, and the numbering starts at 1 again for
    // the new flow.
    EXPECT_EQ(begun[1], R"(block {"blockno":"1","data":"QUJDREVG"})");
    EXPECT_TRUE(device.Receive(R"(@block {"blockno":"1"})").empty());
    // The receiver names 4, the characters of WFla. If the 8 of the synchronisation had replaced
    // the file's count, this correct "End" would be refused.
    EXPECT_EQ(device.Receive(R"(getfile {"State":"End","length":"4","checksum":"0"})"),
              std::vector<std::string>{"@getfile {}"});
    EXPECT_EQ(device.files.results, std::vector<std::string>{"get 1 1 -"});
}

// The file system's check comes before the file is opened for writing, since opening empties it.
// Both kinds of refusal must leave the old content in place, for a peer's put and for the device's
// own get.
TEST(FileTransferServiceRefusalTest, ARefusedBeginLeavesTheFileItNamesAlone) {
    // Refused as a path, or for want of disk room.
    for (const auto& [verifyResult, answer] : std::vector<std::pair<uint32_t, std::string>>{
             {1, R"(@putfile {"error":"Path not found."})"},
             {IFileSystem::kNoDiskRoom, R"(@putfile {"error":"Not enough disk space."})"}}) {
        // A new device is made for each kind of refusal, so nothing from the first pass can
        // influence the second.
        FilePeer device(kToA);
        device.files.files["acc.bin"] = {'O', 'L', 'D'};
        device.files.verifyResult = verifyResult;
        EXPECT_EQ(device.Receive(kBeginAcc), std::vector<std::string>{answer});
        EXPECT_EQ(device.files.Text("acc.bin"), "OLD");
        uint32_t blockSize = 0;
        // The same check guards the local file of a get that this device starts itself. It returns
        // false without having emptied the file.
        EXPECT_FALSE(device.Service().SetupGetFile(kToA, "acc.bin", blockSize));
        EXPECT_EQ(device.files.Text("acc.bin"), "OLD");
        // A refused begin must leave no entry behind, because an entry would make the peer's next
        // attempt look like a transfer already in progress.
        EXPECT_TRUE(device.Service().RecvFiles().empty());
    }
}

TEST(FileTransferServiceRefusalTest, AFirmwareRefusalWithoutATextSaysSo) {
    FilePeer device(kToA);
    // With the device giving no reason, the answer falls back to a fixed text, so the peer still
    // gets an error it can recognise and not an empty one.
    device.deviceState.firmwareError.clear();
    EXPECT_EQ(device.Receive("fwupdate {}"),
              std::vector<std::string>{R"(@fwupdate {"error":"Firmware update refused"})"});
}

// Two complete devices run in one process and share the command queue. Their handles differ, which
// keeps the entries of one apart from those of the other.
class FileTransferClientTest : public testing::Test {
protected:
    FilePeer a{kToB};
    FilePeer b{kToA};
};

TEST_F(FileTransferClientTest, APutFileGoesAndBothSidesReport) {
    a.files.files["in.bin"] = {'h', 'e', 'l', 'l', 'o'};
    uint32_t blockSize = 0;
    uint64_t length = 0;
    // The setup opens the file and fills in both values: a block size of 0 becomes the default of
    // 32768, and the length is the file's size. Nothing is sent until SendPutFile.
    ASSERT_TRUE(a.Service().SetupSendFile(kToB, "in.bin", blockSize, length, false));
    EXPECT_EQ(blockSize, 32768u);
    EXPECT_EQ(length, 5u);
    a.Service().SendPutFile(kToB, "out.bin", length, blockSize);
    // The lines are compared as text, so the order of the keys counts: they are sorted by
    // character code, which puts the capital S of State first. The begin gives 5 bytes, while
    // "End" gives 8, the characters of aGVsbG8= with its padding.
    const std::vector<std::string> expected{
        R"(A>B: putfile {"State":"Begin","blocksize":"32768","length":"5","path":"out.bin"})",
        R"(B>A: @putfile {"blocksize":"32768"})",
        R"(A>B: block {"blockno":"1","data":"aGVsbG8="})",
        R"(B>A: @block {"blockno":"1"})",
        R"(A>B: putfile {"State":"End","checksum":"0","length":"8"})",
        R"(B>A: @putfile {"ip":"0.0.0.0"})"};
    EXPECT_EQ(Exchange(a, b), expected);
    EXPECT_EQ(b.files.Text("out.bin"), "hello");
    // The sending side reports after the peer's final answer, and the address in its result is the
    // one that the answer carried.
    EXPECT_EQ(a.files.results, std::vector<std::string>{"device 0.0.0.0 1 -"});
    EXPECT_EQ(b.files.results, std::vector<std::string>{"put 0 1 -"});
    // Finished transfers must leave nothing in these tables on either side; a leftover entry would
    // block the next transfer with that peer.
    EXPECT_TRUE(a.Service().SendFiles().empty());
    EXPECT_TRUE(a.Service().SendResults().empty());
    EXPECT_TRUE(b.Service().RecvFiles().empty());
}

TEST_F(FileTransferClientTest, CancelWhileBlocksFlowTellsThePeer) {
    // With blocks of 16 bytes the 40 bytes need three blocks of 16, 16 and 8, so the put cannot be
    // finished when the cancel comes.
    a.files.files["in.bin"] = std::vector<uint8_t>(40, 'x');
    uint32_t blockSize = 16;
    uint64_t length = 0;
    ASSERT_TRUE(a.Service().SetupSendFile(kToB, "in.bin", blockSize, length, false));
    a.Service().SendPutFile(kToB, "out.bin", length, blockSize);
    // The exchange is done by hand up to the middle of the transfer: b receives the begin, and its
    // answer makes a send block 1. That block is still waiting to be delivered when the put is
    // cancelled.
    for (const std::string& line : a.TakeSent()) b.transport.Offer(kToA, line + "\n");
    for (const std::string& line : b.TakeSent()) a.transport.Offer(kToB, line + "\n");
    a.Service().CancelPutFile(kToB);
    const std::vector<std::string> log = Exchange(a, b);
    ASSERT_FALSE(log.empty());
    // The cancel line is searched for and not expected at a fixed place, since the block already
    // on its way and its reply may come before it.
    EXPECT_NE(std::find(log.begin(), log.end(), R"(A>B: putfile {"State":"End","error":"Cancelled"})"), log.end());
    EXPECT_EQ(log.back(), R"(B>A: @putfile {"error":"Cancelled"})");
    // The result has no address, because the peer's final answer was an error and brought none. It
    // is reported once.
    EXPECT_EQ(a.files.results, std::vector<std::string>{"device - 0 Cancelled"});
    EXPECT_TRUE(a.Service().SendFiles().empty());
    // With nothing left to cancel, nothing goes.
    a.Service().CancelPutFile(kToB);
    EXPECT_TRUE(a.TakeSent().empty());
}

TEST_F(FileTransferClientTest, ARefusedGetFileIsReportedAndANewOneSucceeds) {
    b.files.files["acc.bin"] = {'A', 'B', 'C'};
    uint32_t blockSize = 0;
    ASSERT_TRUE(a.Service().SetupGetFile(kToB, "local.bin", blockSize));
    a.Service().SendGetFile(kToB, "missing.bin", blockSize);
    Exchange(a, b);
    // The refusal comes in the peer's answer to the begin, after the local file was set up. It has
    // to close the transfer, as a get still on record would make the next setup with this peer
    // fail.
    EXPECT_EQ(a.files.results, std::vector<std::string>{"get 0 0 File not found."});
    EXPECT_TRUE(a.Service().RecvFiles().empty());

    ASSERT_TRUE(a.Service().SetupGetFile(kToB, "local.bin", blockSize));
    a.Service().SendGetFile(kToB, "acc.bin", blockSize);
    // Unlike a put, a get is closed by the receiver: the sender marks the end of its data with an
    // empty block, and the receiver then sends "End" with the 4 characters it counted, which the
    // sender compares with its own count.
    const std::vector<std::string> expected{
        R"(A>B: getfile {"State":"Begin","blocksize":"32768","path":"acc.bin"})",
        R"(B>A: @getfile {"blocksize":"32768","length":"3"})",
        R"(B>A: block {"blockno":"1","data":"QUJD"})",
        R"(A>B: @block {"blockno":"1"})",
        R"(B>A: block {})",
        R"(A>B: @block {})",
        R"(A>B: getfile {"State":"End","checksum":"0","length":"4"})",
        R"(B>A: @getfile {})"};
    EXPECT_EQ(Exchange(a, b), expected);
    EXPECT_EQ(a.files.Text("local.bin"), "ABC");
    EXPECT_EQ(a.files.results, (std::vector<std::string>{"get 0 0 File not found.", "get 0 1 -"}));
    // The serving side has one result for two requests. The missing file did not start a transfer
    // there, so there was nothing to report.
    EXPECT_EQ(b.files.results, std::vector<std::string>{"get 1 1 -"});
    EXPECT_TRUE(a.Service().RecvFiles().empty());
    EXPECT_TRUE(a.Service().RecvResults().empty());
    EXPECT_TRUE(b.Service().SendFiles().empty());
}

TEST_F(FileTransferClientTest, AGetFileWhoseFileCannotBeClosedWholeIsAFailure) {
    b.files.files["acc.bin"] = {'A', 'B', 'C'};
    // The failure is set on the receiving side, so the peer can know nothing of it.
    a.files.close = MemoryFileSystem::Outcome::Fail;
    uint32_t blockSize = 0;
    ASSERT_TRUE(a.Service().SetupGetFile(kToB, "local.bin", blockSize));
    a.Service().SendGetFile(kToB, "acc.bin", blockSize);
    const std::vector<std::string> log = Exchange(a, b);
    ASSERT_FALSE(log.empty());
    // The serving side finds the counts equal and answers without an error. The receiver must
    // still report a failure, because its own file could not be closed, so the final answer alone
    // does not decide the result.
    EXPECT_EQ(log.back(), "B>A: @getfile {}");
    EXPECT_EQ(a.files.results, std::vector<std::string>{"get 0 0 Cannot write to local file."});
    EXPECT_TRUE(a.Service().RecvFiles().empty());
}

TEST_F(FileTransferClientTest, AClosedConnectionReportsEachTransferOnceAndKeepsNothing) {
    a.files.files["in.bin"] = {'1', '2'};
    uint32_t blockSize = 0;
    uint64_t length = 0;
    // A peer can have one send and one get set up at the same time, but not two of a kind: the two
    // calls after these are refused and must not disturb the transfers already there.
    ASSERT_TRUE(a.Service().SetupSendFile(kToB, "in.bin", blockSize, length, false));
    ASSERT_TRUE(a.Service().SetupGetFile(kToB, "local.bin", blockSize));
    EXPECT_FALSE(a.Service().SetupSendFile(kToB, "in.bin", blockSize, length, false));
    EXPECT_FALSE(a.Service().SetupGetFile(kToB, "local.bin", blockSize));
    // Closing ends both transfers, although neither had sent a line yet. The send is reported
    // before the get, and the comparison depends on that order.
    a.transport.Close(kToB);
    EXPECT_EQ(a.files.results,
              (std::vector<std::string>{"put 1 0 Connection closed.", "get 0 0 Connection closed."}));
    EXPECT_TRUE(a.Service().SendFiles().empty());
    EXPECT_TRUE(a.Service().RecvFiles().empty());
    EXPECT_TRUE(a.Service().SendResults().empty());
    EXPECT_TRUE(a.Service().RecvResults().empty());
    // The setup had already created the local file. It stays behind empty after the close and is
    // not removed.
    EXPECT_EQ(a.files.Text("local.bin"), "");
}

TEST_F(FileTransferClientTest, PlainRequestsGoAsCommands) {
    a.Service().SendListFiles(kToB, "x");
    a.Service().SendFirmwareUpdateMode(kToB, "9");
    a.Service().SendCancelPutFile(kToB);
    // The three requests are made at once, yet the log shows each one waiting for the answer to
    // the one before. The last is a command without an answer, so the log ends with it.
    const std::vector<std::string> expected{
        R"(A>B: listfiles {"path":"x"})", R"(B>A: @listfiles {"error":"Path not found.","path":"x"})",
        R"(A>B: fwupdate {"arguments":"9"})", R"(B>A: @fwupdate {"error":"refused"})",
        "A>B: cancelputfile {}"};
    EXPECT_EQ(Exchange(a, b), expected);
}

}  // namespace
