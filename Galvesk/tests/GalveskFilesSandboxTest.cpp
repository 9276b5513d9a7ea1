// The installed galvesk's file transfers on loopback, its working directory the root of
// its files: one writer per file across connections and none while it is served, readers
// of a file being put served the file it replaces, a slow writer that keeps no disk room
// from others, a full disk (a small tmpfs) that is never reported as success, no transfer
// over datagrams, a put ended early (a claim, the floor, a close, a refused block, a full
// disk) leaving the file it would replace whole and its writer told, a sender's deletefile
// of its own put that removes only what the put wrote, folders that deletefile leaves
// alone, paths with a NUL, block results that stay with their own transfer, and a
// synchronisation that takes no more than it announced.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "ChildProcess.h"
#include "ErrorReplyLine.h"
#include "Tmpfs.h"
#include "LineClient.h"
#include "TempDir.h"
#include "TestFiles.h"

namespace {

using dispatchertest::DatagramClient;
using dispatchertest::LineClient;
using servicetest::ErrorReplyText;

const char* const kGalvesk = "/usr/bin/galvesk";
constexpr uint16_t kPort = 4197;

/// The Base64 text of `count` bytes "A".
std::string LettersA(std::size_t count) {
    std::string text;
    for (std::size_t i = 0; i + 3 <= count; i += 3) text += "QUFB";
    if (count % 3 == 1) text += "QQ==";
    if (count % 3 == 2) text += "QUE=";
    return text;
}

std::string Block(unsigned int number, const std::string& data) {
    return "block {\"blockno\":\"" + std::to_string(number) + "\",\"data\":\"" + data + "\"}";
}

/// What puts left beside the files of the working directory: the files they wrote before
/// they were whole.
std::vector<std::string> Leftovers() {
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(".")) {
        if (entry.path().filename().string().rfind(".\x01", 0) == 0) left.push_back(entry.path().string());
    }
    return left;
}

/// galvesk with the default listener, logging at trace level, in a fresh working
/// directory.
class GalveskFiles : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(::chdir(dir.path().c_str()), 0);
        setenv("Galvesk_Syslog", "no", 1);
        device.launch();
        ASSERT_TRUE(device.waitForOutput("TQD004I Networking started", 1, 30000))
            << device.output() << device.errors();
    }
    void TearDown() override {
        EXPECT_TRUE(device.stop());
        EXPECT_EQ(full.Unmount(), "");
        ASSERT_EQ(::chdir(previous.c_str()), 0);
    }

    std::string previous = std::filesystem::current_path().string();
    zqtest::TempDir dir;
    zqtest::Tmpfs full;
    zqtest::ChildProcess device{{kGalvesk, "-l", "trace"}, true};
};

TEST_F(GalveskFiles, OneFileHasOneWriterAcrossConnections) {
    LineClient a("127.0.0.1", kPort);
    LineClient b("127.0.0.1", kPort);
    EXPECT_EQ(a.RoundTrip(R"(putfile {"State":"Begin","path":"acc.bin","length":"3","blocksize":"1024"})"),
              R"(@putfile {"blocksize":"1024"})");
    // The same file by another spelling of its path, to write or to read.
    EXPECT_EQ(b.RoundTrip(R"(putfile {"State":"Begin","path":"/acc.bin","length":"3","blocksize":"1024"})"),
              R"(@putfile {"error":"Already in progress."})");
    // A reader reads the file it replaces, and there is none yet.
    EXPECT_EQ(b.RoundTrip(R"(getfile {"State":"Begin","path":"./acc.bin","blocksize":"1024"})"),
              R"(@getfile {"error":"File not found."})");
    EXPECT_EQ(a.RoundTrip(Block(1, "QUJD")), R"(@block {"blockno":"1"})");
    EXPECT_EQ(a.RoundTrip(R"(putfile {"State":"End","length":"4","checksum":"0"})"), R"(@putfile {"ip":"127.0.0.1"})");
    EXPECT_EQ(zqtest::readFile("acc.bin"), "ABC");
    // Written, the file is free again.
    EXPECT_EQ(b.RoundTrip(R"(putfile {"State":"Begin","path":"acc.bin","length":"3","blocksize":"1024"})"),
              R"(@putfile {"blocksize":"1024"})");
}

TEST_F(GalveskFiles, AFileBeingServedHasNoWriter) {
    zqtest::writeFile("data.bin", std::string(3000, 'd'));
    LineClient reader("127.0.0.1", kPort);
    LineClient writer("127.0.0.1", kPort);
    EXPECT_EQ(reader.RoundTrip(R"(getfile {"State":"Begin","path":"data.bin","blocksize":"1024"})"),
              R"(@getfile {"blocksize":"1024","length":"3000"})");
    std::string line;
    ASSERT_TRUE(reader.ReadLine(line));
    EXPECT_EQ(line.rfind(R"(block {"blockno":"1",)", 0), 0u) << line;
    EXPECT_EQ(writer.RoundTrip(R"(putfile {"State":"Begin","path":"data.bin","length":"3","blocksize":"1024"})"),
              R"(@putfile {"error":"Already in progress."})");
    EXPECT_EQ(zqtest::readFile("data.bin"), std::string(3000, 'd'));
    // Another reader is welcome.
    EXPECT_EQ(writer.RoundTrip(R"(getfile {"State":"Begin","path":"data.bin","blocksize":"1024"})"),
              R"(@getfile {"blocksize":"1024","length":"3000"})");
}

TEST_F(GalveskFiles, ASlowWriterHoldsNeitherTheDiskFromOtherPutsNorItsFileFromReaders) {
    using Clock = std::chrono::steady_clock;
    constexpr std::size_t kBlockBytes = 65536;
    const std::string block = LettersA(kBlockBytes);
    // What shared.bin holds: a block and a half of "A".
    constexpr std::size_t kShared = kBlockBytes + kBlockBytes / 2;
    zqtest::writeFile("shared.bin", std::string(kShared, 'A'));
    // A writer announcing 240 MiB into shared.bin at the floor's pace: four blocks, then
    // nothing for a while.
    LineClient slow("127.0.0.1", kPort);
    EXPECT_EQ(slow.RoundTrip(R"(putfile {"State":"Begin","path":"shared.bin","length":")" +
                             std::to_string(240 * 1024 * 1024) + R"(","blocksize":"65536"})"),
              R"(@putfile {"blocksize":"65536"})");
    for (unsigned int number = 1; number <= 4; ++number) {
        EXPECT_EQ(slow.RoundTrip(Block(number, block)), R"(@block {"blockno":")" + std::to_string(number) + "\"}");
    }
    const Clock::time_point began = Clock::now();
    // Another peer's put of 20 MiB goes through whole meanwhile.
    LineClient other("127.0.0.1", kPort);
    constexpr unsigned int kOtherBlocks = 20 * 1024 * 1024 / kBlockBytes;
    EXPECT_EQ(other.RoundTrip(R"(putfile {"State":"Begin","path":"other.bin","length":")" +
                              std::to_string(kOtherBlocks * kBlockBytes) + R"(","blocksize":"65536"})"),
              R"(@putfile {"blocksize":"65536"})");
    for (unsigned int number = 1; number <= kOtherBlocks; ++number) {
        const std::string answer = other.RoundTrip(Block(number, block));
        ASSERT_EQ(answer, R"(@block {"blockno":")" + std::to_string(number) + "\"}");
    }
    EXPECT_EQ(other.RoundTrip(R"(putfile {"State":"End","length":")" + std::to_string(kOtherBlocks * block.size()) +
                              R"(","checksum":"0"})"),
              R"(@putfile {"ip":"127.0.0.1"})");
    EXPECT_EQ(std::filesystem::file_size("other.bin"), kOtherBlocks * kBlockBytes);
    // A reader of shared.bin gets it whole, as it was.
    LineClient reader("127.0.0.1", kPort);
    EXPECT_EQ(reader.RoundTrip(R"(getfile {"State":"Begin","path":"shared.bin","blocksize":"65536"})"),
              R"(@getfile {"blocksize":"65536","length":")" + std::to_string(kShared) + "\"}");
    std::string line;
    ASSERT_TRUE(reader.ReadLine(line));
    EXPECT_TRUE(line == Block(1, block)) << line.substr(0, 80);
    EXPECT_EQ(reader.RoundTrip(R"(@block {"blockno":"1"})"), Block(2, LettersA(kShared - kBlockBytes)));
    EXPECT_EQ(reader.RoundTrip(R"(@block {"blockno":"2"})"), "block {}");
    const auto served = std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - began);
    std::cout << "beside a slow writer of 240 MiB, another put of 20 MiB and a read of its file took " << served.count()
              << " s\n";
    EXPECT_LT(served, std::chrono::seconds(60));
    // The slow writer goes on; what it replaces is the reader's until it is whole.
    EXPECT_EQ(slow.RoundTrip(Block(5, block)), R"(@block {"blockno":"5"})");
    EXPECT_EQ(zqtest::readFile("shared.bin"), std::string(kShared, 'A'));
}

TEST_F(GalveskFiles, AFullDiskIsNeverASuccess) {
    ASSERT_EQ(full.Mount("full"), "");
    LineClient client("127.0.0.1", kPort);
    // Blocks smaller than a file stream's buffer, which could keep them until the close.
    EXPECT_EQ(client.RoundTrip(R"(putfile {"State":"Begin","path":"full/x.bin","length":"3000","blocksize":"500"})"),
              R"(@putfile {"blocksize":"500"})");
    // Something else fills the disk while the blocks come; a put that begins now is refused.
    full.Fill();
    LineClient other("127.0.0.1", kPort);
    EXPECT_EQ(other.RoundTrip(R"(putfile {"State":"Begin","path":"full/y.bin","length":"3","blocksize":"500"})"),
              R"(@putfile {"error":"Not enough disk space."})");
    // The device answers each block until one cannot be written.
    std::size_t transferred = 0;
    std::vector<std::string> answers;
    for (std::size_t sent = 0; sent < 3000; sent += 500) {
        const std::string data = LettersA(500);
        transferred += data.size();
        answers.push_back(client.RoundTrip(Block(static_cast<unsigned int>(answers.size() + 1), data)));
        if (answers.back().find("error") != std::string::npos) break;
    }
    EXPECT_EQ(answers.back(), R"(@block {"blockno":")" + std::to_string(answers.size()) +
                                  R"(","error":"Cannot write to local file."})");
    const std::string end = client.RoundTrip(R"(putfile {"State":"End","length":")" + std::to_string(transferred) +
                                             R"(","checksum":"0"})");
    EXPECT_EQ(end.find("\"ip\""), std::string::npos) << end;
    EXPECT_NE(end.find("\"error\""), std::string::npos) << end;
    EXPECT_TRUE(device.waitForOutput("isSuccess: false", 1, 5000)) << device.output();
    EXPECT_EQ(device.output().find("isSuccess: true"), std::string::npos) << device.output();
}

TEST_F(GalveskFiles, NoTransferRunsOverDatagrams) {
    zqtest::writeFile("data.bin", std::string(40000, 'd'));
    DatagramClient udp("127.0.0.1", kPort);
    const char* const lines[] = {
        R"(getfile {"State":"Begin","path":"data.bin","blocksize":"65536"})",
        "@block {}",
        R"(block {"blockno":"1","data":"QUJD"})",
        R"(putfile {"State":"Begin","path":"udp.bin","length":"3","blocksize":"1024"})",
        R"(ParameterSync {"Direction":"Receive","State":"Begin","path":"/","Blocksize":"1024"})",
        "cancelputfile {}",
    };
    for (const char* line : lines) udp.Send(std::string(line) + "\n");
    std::string reply;
    EXPECT_FALSE(udp.Receive(reply, std::chrono::milliseconds(1500))) << reply;
    EXPECT_FALSE(std::filesystem::exists("udp.bin"));
    // The datagram socket still serves what is not a transfer.
    udp.Send("getdevicestate {}\n");
    ASSERT_TRUE(udp.Receive(reply));
    EXPECT_EQ(reply.rfind("@getdevicestate {", 0), 0u) << reply;
}

TEST_F(GalveskFiles, AFailedTransferLeavesTheFileItWouldReplaceWholeForDeleteFileWhichRemovesNoFolder) {
    std::filesystem::create_directory("empty");
    zqtest::writeFile("part.bin", "OLD");
    LineClient client("127.0.0.1", kPort);
    EXPECT_EQ(client.RoundTrip(R"(putfile {"State":"Begin","path":"part.bin","length":"6","blocksize":"1024"})"),
              R"(@putfile {"blocksize":"1024"})");
    EXPECT_EQ(client.RoundTrip(Block(1, "QUJD")), R"(@block {"blockno":"1"})");
    EXPECT_EQ(client.RoundTrip(Block(3, "REVG")), R"(@block {"blockno":"3","error":"Expecting block number 2."})");
    EXPECT_EQ(zqtest::readFile("part.bin"), "OLD");
    for (const char* folder : {"empty", "/", "."}) {
        const std::string line = std::string(R"(deletefile {"path":")") + folder + "\"}";
        EXPECT_EQ(client.RoundTrip(line), ErrorReplyText("Not found or readonly.", line)) << folder;
    }
    EXPECT_TRUE(std::filesystem::is_directory("empty"));
    // The sender's word for its own put's file removes what the put wrote, never the file
    // it would have replaced.
    EXPECT_EQ(client.RoundTrip(R"(deletefile {"path":"part.bin"})"), R"(@deletefile {"path":"part.bin"})");
    EXPECT_EQ(zqtest::readFile("part.bin"), "OLD");
}

TEST_F(GalveskFiles, ASendersDeleteFileOfItsOwnPutRemovesOnlyWhatThePutWrote) {
    const struct {
        const char* ended;  ///< how the put went before the deletefile
        bool refused;       ///< a block was refused
        bool older;         ///< a file is there that the put would replace
    } cases[] = {
        {"a refused block, an older file", true, true},
        {"a refused block, no older file", true, false},
        {"mid-put, an older file", false, true},
        {"mid-put, no older file", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ended);
        const std::string path = std::string(c.refused ? "refused" : "mid") + (c.older ? "-older.bin" : ".bin");
        if (c.older) zqtest::writeFile(path, "OLD");
        LineClient client("127.0.0.1", kPort);
        EXPECT_EQ(client.RoundTrip(R"(putfile {"State":"Begin","path":")" + path +
                                   R"(","length":"6","blocksize":"1024"})"),
                  R"(@putfile {"blocksize":"1024"})");
        EXPECT_EQ(client.RoundTrip(Block(1, "QUJD")), R"(@block {"blockno":"1"})");
        if (c.refused) {
            EXPECT_EQ(client.RoundTrip(Block(3, "REVG")),
                      R"(@block {"blockno":"3","error":"Expecting block number 2."})");
        }
        EXPECT_EQ(client.RoundTrip(R"(deletefile {"path":")" + path + "\"}"), R"(@deletefile {"path":")" + path + "\"}");
        if (c.older) {
            EXPECT_EQ(zqtest::readFile(path), "OLD");
        } else {
            EXPECT_FALSE(std::filesystem::exists(path));
        }
        // The put is over.
        EXPECT_EQ(client.RoundTrip(R"(putfile {"State":"End","length":"4","checksum":"0"})"),
                  R"(@putfile {"error":"No transfer in progress."})");
    }
    EXPECT_EQ(Leftovers(), std::vector<std::string>{});
    // Another file than its put's goes, as asked.
    zqtest::writeFile("other.bin", "x");
    LineClient client("127.0.0.1", kPort);
    EXPECT_EQ(client.RoundTrip(R"(putfile {"State":"Begin","path":"mine.bin","length":"6","blocksize":"1024"})"),
              R"(@putfile {"blocksize":"1024"})");
    EXPECT_EQ(client.RoundTrip(R"(deletefile {"path":"other.bin"})"), R"(@deletefile {"path":"other.bin"})");
    EXPECT_FALSE(std::filesystem::exists("other.bin"));
}

TEST_F(GalveskFiles, APathWithANulNamesNoFile) {
    zqtest::writeFile("name", "kept");
    LineClient client("127.0.0.1", kPort);
    EXPECT_EQ(client.RoundTrip(R"(putfile {"State":"Begin","path":"name\u0000.cfg","length":"3","blocksize":"1024"})"),
              R"(@putfile {"error":"Path is required."})");
    EXPECT_EQ(client.RoundTrip(R"(putfile ["name\u0000.cfg","Begin","3","1024"])"),
              R"(@putfile {"error":"Path is required."})");
    EXPECT_EQ(client.RoundTrip(R"(getfile {"State":"Begin","path":"name\u0000.cfg","blocksize":"1024"})"),
              R"(@getfile {"error":"Path is required."})");
    EXPECT_EQ(zqtest::readFile("name"), "kept");
}

TEST_F(GalveskFiles, AListingOrDeleteWithoutAPathIsRefused) {
    // A file named as the parameter text is: neither word may take the text for the path.
    zqtest::writeFile("{}", "kept");
    LineClient client("127.0.0.1", kPort);
    for (const char* line : {R"(listfiles {})", R"(listfiles {"path":""})", R"(listfiles {"path":"{}\u0000x"})"}) {
        EXPECT_EQ(client.RoundTrip(line), R"(@listfiles {"error":"Path is required."})") << line;
    }
    EXPECT_EQ(client.RoundTrip(R"(putfile {"State":"Begin","path":"new.bin","length":"3","blocksize":"1024"})"),
              R"(@putfile {"blocksize":"1024"})");
    EXPECT_EQ(client.RoundTrip("deletefile {}"), ErrorReplyText("Path is required.", "deletefile {}"));
    EXPECT_EQ(zqtest::readFile("{}"), "kept");
}

TEST_F(GalveskFiles, ASynchronisationAfterAServedFileLeavesThatFileAlone) {
    zqtest::writeFile("data.bin", "XYZ");
    LineClient client("127.0.0.1", kPort);
    // The device first receives sync data of its own to send later.
    const std::string stored = client.RoundTrip(
        R"(ParameterSync {"Direction":"Send","State":"Begin","path":"/","Length":"8","Blocksize":"1024","Checksum":"6"})");
    ASSERT_EQ(stored.rfind("@ParameterSync", 0), 0u) << stored;
    EXPECT_EQ(client.RoundTrip(Block(1, "QUJDREVG")), R"(@block {"blockno":"1"})");
    const std::string end =
        client.RoundTrip(R"(ParameterSync {"Direction":"Send","State":"End","path":"/","Length":"8","Checksum":"6"})");
    ASSERT_EQ(end.rfind("@ParameterSync", 0), 0u) << end;

    EXPECT_EQ(client.RoundTrip(R"(getfile {"State":"Begin","path":"data.bin","blocksize":"1024"})"),
              R"(@getfile {"blocksize":"1024","length":"3"})");
    std::string line;
    ASSERT_TRUE(client.ReadLine(line));
    EXPECT_EQ(line, Block(1, "WFla"));
    EXPECT_EQ(client.RoundTrip(R"(@block {"blockno":"1"})"), "block {}");
    ASSERT_TRUE(client.Send("@block {}\n"));
    // The file's data has ended, its "End" is still to come; the sync data goes now.
    const std::string begun =
        client.RoundTrip(R"(ParameterSync {"Direction":"Receive","State":"Begin","path":"/","Blocksize":"1024"})");
    ASSERT_EQ(begun.rfind("@ParameterSync", 0), 0u) << begun;
    ASSERT_TRUE(client.ReadLine(line));
    EXPECT_EQ(line, Block(1, "QUJDREVG"));
    ASSERT_TRUE(client.Send("@block {\"blockno\":\"1\"}\n"));
    EXPECT_TRUE(client.Silent(std::chrono::milliseconds(500)));
    EXPECT_EQ(client.RoundTrip(R"(getfile {"State":"End","length":"4","checksum":"0"})"), "@getfile {}");
}

TEST_F(GalveskFiles, ASynchronisationTakesNoMoreThanItAnnounced) {
    LineClient client("127.0.0.1", kPort);
    const std::string begin =
        R"(ParameterSync {"Direction":"Send","State":"Begin","path":"/","Length":"4","Blocksize":"1024","Checksum":"3"})";
    const std::string end = R"(ParameterSync {"Direction":"Send","State":"End","path":"/","Length":"4","Checksum":"3"})";
    // Past the announced length, or a block past the granted size: the transfer ends.
    const std::pair<std::string, std::string> refused[] = {
        {LettersA(3), "More data than announced."},
        {LettersA(750000), "Block larger than the block size."},
    };
    for (const auto& block : refused) {
        SCOPED_TRACE(block.second);
        const std::string begun = client.RoundTrip(begin);
        ASSERT_EQ(begun.rfind("@ParameterSync", 0), 0u) << begun;
        EXPECT_EQ(client.RoundTrip(Block(1, "QUJD")), R"(@block {"blockno":"1"})");
        EXPECT_EQ(client.RoundTrip(Block(2, block.first)),
                  R"(@block {"blockno":"2","error":")" + block.second + R"("})");
        EXPECT_EQ(client.RoundTrip(end), ErrorReplyText("No transfer in progress.", end));
    }
}

TEST_F(GalveskFiles, AnEndedPutLeavesTheFileItWouldReplaceWholeAndItsWriterIsTold) {
    using Clock = std::chrono::steady_clock;
    std::filesystem::create_directories("Device/Presets");
    LineClient control("127.0.0.1", kPort);
    ASSERT_EQ(control.RoundTrip(R"(store {"path":"p1"})"), R"(@exec {"command":"store","path":"p1"})");
    ASSERT_EQ(full.Mount("full"), "");
    const std::string noTransfer = R"(","error":"No transfer in progress."})";
    // Each writer's file holds what a put would replace; each put ends before it is whole.
    struct Put {
        const char* end;       ///< what ends it
        std::string path;      ///< the file it would replace
        const char* length;    ///< what it announces
        unsigned int blocks = 0;  ///< the blocks it sent
        std::unique_ptr<LineClient> writer;
    };
    std::vector<Put> puts;
    for (const auto& [end, path, length] : std::vector<std::tuple<const char*, std::string, const char*>>{
             {"claim", "Device/Presets/p1", "2097152"},
             {"floor", "floor.bin", "2097152"},
             {"close", "close.bin", "2097152"},
             {"refused block", "refused.bin", "2097152"},
             {"disk", "full/disk.bin", "30000"},
             {"length", "length.bin", "2097152"}}) {
        if (std::string(end) != "claim") zqtest::writeFile(path, std::string(3000, 'o') + end);
        puts.push_back({end, path, length, 0, std::make_unique<LineClient>("127.0.0.1", kPort)});
    }
    std::map<std::string, std::string> before;
    for (const Put& put : puts) before[put.path] = zqtest::readFile(put.path);
    // 15 KiB a block, a block a second: 300 KiB per 20 s, above the floor of what a
    // transfer must move, below what ends a 2 MiB put within a minute.
    const std::string block = LettersA(15 * 1024);
    const auto send = [&block](Put& put) {
        return put.writer->RoundTrip(Block(++put.blocks, block));
    };
    for (Put& put : puts) {
        ASSERT_EQ(put.writer->RoundTrip(R"(putfile {"State":"Begin","path":")" + put.path +
                                        R"(","length":")" + put.length + R"(","blocksize":"15360"})"),
                  R"(@putfile {"blocksize":"15360"})")
            << put.end;
        ASSERT_EQ(send(put), R"(@block {"blockno":"1"})") << put.end;
    }
    const Clock::time_point began = Clock::now();
    full.Fill();
    Put& claim = puts[0];
    Put& disk = puts[4];
    EXPECT_EQ(disk.writer->RoundTrip(Block(2, block)), R"(@block {"blockno":"2","error":"Cannot write to local file."})");
    puts[2].writer.reset();
    EXPECT_EQ(puts[3].writer->RoundTrip(Block(3, block)), R"(@block {"blockno":"3","error":"Expecting block number 2."})");
    EXPECT_EQ(puts[5].writer->RoundTrip(R"(putfile {"State":"End","length":"4","checksum":"0"})"),
              R"(@putfile {"error":"Lengths do not match."})");
    // Until the new file is whole, the old one reads as it was.
    for (const Put& put : puts) EXPECT_EQ(zqtest::readFile(put.path), before[put.path]) << put.end;

    // The preset's writer moves on above the floor: the recall waits for it a minute, then
    // it gives way.
    std::string recalled;
    while (Clock::now() - began < std::chrono::seconds(80)) {
        std::this_thread::sleep_for(std::chrono::seconds(1));
        // Sent first: the block's number is known only then.
        const std::string answer = send(claim);
        ASSERT_EQ(answer, R"(@block {"blockno":")" + std::to_string(claim.blocks) + R"("})");
        recalled = control.RoundTrip(R"(recall {"path":"p1"})");
        if (recalled != R"(@exec {"arguments":"ERROR: Already in progress. ","command":"recall","path":"p1"})") break;
    }
    const auto waited = std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - began).count();
    std::cout << "the preset's writer gave way after " << waited << " s, " << claim.blocks << " blocks\n";
    EXPECT_EQ(recalled, R"(@exec {"arguments":"Recall Success","command":"recall","path":"p1"})");
    EXPECT_GE(waited, 55);
    EXPECT_LE(waited, 65);

    // Each writer ended here hears so at its next block, and at its "End".
    for (Put& put : puts) {
        if (!put.writer) continue;
        SCOPED_TRACE(put.end);
        if (std::string(put.end) != "length") {
            const unsigned int next = put.blocks + 1;
            EXPECT_EQ(put.writer->RoundTrip(Block(next, block)), R"(@block {"blockno":")" + std::to_string(next) + noTransfer);
        }
        EXPECT_EQ(put.writer->RoundTrip(R"(putfile {"State":"End","length":"4","checksum":"0"})"),
                  R"(@putfile {"error":"No transfer in progress."})");
    }
    for (const Put& put : puts) EXPECT_EQ(zqtest::readFile(put.path), before[put.path]) << put.end;
    EXPECT_EQ(Leftovers(), std::vector<std::string>{});
    EXPECT_EQ(zqtest::occurrences(device.output(), "TQ7711W"), 1u);
    EXPECT_EQ(zqtest::occurrences(device.output(), "TQ7708W"), 1u);
}

}  // namespace
