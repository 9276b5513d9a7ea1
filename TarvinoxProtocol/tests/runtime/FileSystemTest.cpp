// The library's file system adapter against a fresh root folder made the current
// directory: where peer paths land, what is refused, and the file operations.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <future>
#include <iostream>
#include <limits>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "BothResolutions.h"
#include "ConsoleLogCapture.h"
#include "DiskRuleGuard.h"
#include "FileSystemImpl.h"
#include "LinkSwapper.h"
#include "TempDir.h"
#include "TestDirectory.h"

namespace {

using Tarvinox::FileSystemImpl;
using Tarvinox::IFileSystem;

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteAll(const std::string& path, const std::string& content) {
    std::ofstream(path, std::ios::binary) << content;
}

/// The names in `folder` and the folders below it, from `folder`, sorted.
std::vector<std::string> FolderNames(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        names.push_back(entry.path().lexically_relative(folder).string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<uint8_t> Bytes(const std::string& text) {
    return std::vector<uint8_t>(text.begin(), text.end());
}

class FileSystemTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(directory.Path().empty());
        root = std::filesystem::canonical(directory.Path()).string();
        files = std::make_unique<FileSystemImpl>();
    }

    sturmetest::TestDirectory directory;
    std::string root;
    std::unique_ptr<FileSystemImpl> files;
};

TEST_F(FileSystemTest, PeerPathsLandUnderTheRootOrAreRefused) {
    std::filesystem::create_directory("sub");
    std::filesystem::create_directory_symlink("/etc", "outside");
    std::filesystem::create_symlink("/nonexistent-target-of-a-test", "dangling");
    std::filesystem::create_directory_symlink("sub", "inside");
    EXPECT_EQ(files->Root(), root);

    struct Case {
        std::string path;
        std::optional<std::string> resolved;  ///< under the root; nothing when refused
    };
    const Case cases[] = {
        {"/etc/passwd", "/etc/passwd"},
        {"etc/passwd", "/etc/passwd"},
        {"//sub//file", "/sub/file"},
        {"sub/./file", "/sub/file"},
        {"/", ""},
        {"", ""},
        {"inside/file", "/sub/file"},
        {"../x", std::nullopt},
        {"a/../../x", std::nullopt},
        {"sub/..", std::nullopt},
        {std::string("a\0b", 3), std::nullopt},
        {"a\nb", std::nullopt},
        {"a\x7f", std::nullopt},
        {"outside/passwd", std::nullopt},
        {"outside", std::nullopt},
        {"dangling", std::nullopt},
        {"dangling/x", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const std::optional<std::string> resolved = files->Resolve(c.path);
        if (!c.resolved) {
            EXPECT_FALSE(resolved.has_value());
        } else {
            ASSERT_TRUE(resolved.has_value());
            EXPECT_EQ(*resolved, root + *c.resolved);
        }
    }
}

TEST_F(FileSystemTest, RefusedPathsAnswerLikeFilesThatCannotBeUsed) {
    std::filesystem::create_directory_symlink(std::filesystem::temp_directory_path(), "outside");
    const std::string escape = "outside/zq-filesystem-escape";
    EXPECT_EQ(files->Create(escape.c_str(), true), IFileSystem::kNoFile);
    EXPECT_EQ(files->Open("../etc/passwd"), IFileSystem::kNoFile);
    std::vector<IFileSystem::ListFilesItem> listed(1);
    EXPECT_FALSE(files->GetListFiles("../etc/passwd", listed));
    EXPECT_TRUE(listed.empty());
    EXPECT_EQ(files->Freespace("../"), std::numeric_limits<uint64_t>::max());
    EXPECT_FALSE(files->Delete(escape.c_str()));
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::temp_directory_path() / "zq-filesystem-escape"));
}

TEST_F(FileSystemTest, GrantedBlockSizes) {
    const std::pair<uint32_t, uint32_t> grants[] = {
        {0, 32768}, {1024, 1024}, {65536, 65536}, {0x10000000, 65536}, {0xFFFFFFFF, 65536}};
    for (const auto& grant : grants) {
        EXPECT_EQ(files->GetBlockSizeFile(true, grant.first), grant.second) << grant.first;
        EXPECT_EQ(files->GetBlockSizeFile(false, grant.first), grant.second) << grant.first;
    }
}

TEST_F(FileSystemTest, ReadGivesWhatIsLeftThenNothing) {
    WriteAll("four", "abcd");
    IFileSystem::FileHandle file = files->Open("/four");
    ASSERT_NE(file, IFileSystem::kNoFile);
    std::vector<uint8_t> out{9, 9};
    EXPECT_TRUE(files->Read(file, 10, out));
    EXPECT_EQ(out, Bytes("abcd"));
    EXPECT_TRUE(files->Read(file, 10, out));
    EXPECT_TRUE(out.empty());
    EXPECT_TRUE(files->Close(file));
}

TEST_F(FileSystemTest, ReadInPiecesKeepsThePosition) {
    WriteAll("data", "0123456789");
    IFileSystem::FileHandle file = files->Open("data");
    ASSERT_NE(file, IFileSystem::kNoFile);
    std::vector<uint8_t> out;
    EXPECT_TRUE(files->Read(file, 4, out));
    EXPECT_EQ(out, Bytes("0123"));
    EXPECT_TRUE(files->Read(file, 0xFFFFFFFF, out));
    EXPECT_EQ(out, Bytes("456789"));
    files->Close(file);
}

TEST_F(FileSystemTest, CreateStartsAnEmptyFileAndAppendWritesAtTheEnd) {
    WriteAll("file", "old content");
    for (bool overwrite : {true, false}) {
        IFileSystem::FileHandle file = files->Create("/file", overwrite);
        ASSERT_NE(file, IFileSystem::kNoFile);
        EXPECT_TRUE(files->Append(file, {}));
        EXPECT_TRUE(files->Append(file, Bytes("ab")));
        EXPECT_TRUE(files->Append(file, Bytes("c")));
        EXPECT_TRUE(files->CloseWhole(file));
        EXPECT_EQ(ReadAll("file"), "abc");
    }
    EXPECT_EQ(files->Create("missing/file", true), IFileSystem::kNoFile);
    EXPECT_FALSE(std::filesystem::exists("missing"));
}

TEST_F(FileSystemTest, AnAppendThatCannotReachTheFileFails) {
    // A file may grow to 1000 bytes (as a full disk would stop it); appends of 500 bytes,
    // each far smaller than a stream's buffer.
    IFileSystem::FileHandle file = files->Create("capped", true);
    ASSERT_NE(file, IFileSystem::kNoFile);
    const auto ignored = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &limit), 0);
    const rlimit previous = limit;
    limit.rlim_cur = 1000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    std::vector<bool> appended;
    for (int i = 0; i < 3; ++i) appended.push_back(files->Append(file, std::vector<uint8_t>(500, 'a')));
    const bool closed = files->CloseWhole(file);
    EXPECT_EQ(setrlimit(RLIMIT_FSIZE, &previous), 0);
    std::signal(SIGXFSZ, ignored);
    EXPECT_EQ(appended, (std::vector<bool>{true, true, false}));
    // Nor does the close pass for a whole file, which takes no name.
    EXPECT_FALSE(closed);
    EXPECT_EQ(FolderNames("."), std::vector<std::string>{});
}

TEST_F(FileSystemTest, EveryPathOfOneFileNamesOneFile) {
    WriteAll("file", "x");
    std::filesystem::create_directory("sub");
    std::filesystem::create_symlink("../file", "sub/link");
    const std::string key = files->FileKey("file");
    EXPECT_EQ(key, root + "/file");
    for (const char* path : {"/file", "./file", "//file", "sub/link"}) {
        EXPECT_EQ(files->FileKey(path), key) << path;
    }
    EXPECT_EQ(files->FileKey("missing"), root + "/missing");
    EXPECT_EQ(files->FileKey("../file"), "");
    EXPECT_EQ(files->FileKey(nullptr), "");
}

TEST_F(FileSystemTest, DeleteLogsItsOutcome) {
    WriteAll("gone", "x");
    {
        sturmetest::ConsoleLogCapture log(3);
        EXPECT_TRUE(files->Delete("/gone"));
        EXPECT_NE(log.Text().find("File Deletion successful (/gone)\n"), std::string::npos) << log.Text();
    }
    EXPECT_FALSE(std::filesystem::exists("gone"));
    sturmetest::ConsoleLogCapture log(3);
    EXPECT_FALSE(files->Delete("missing"));
    EXPECT_FALSE(files->Delete(nullptr));
    const std::string& text = log.Text();
    const size_t failed = text.find("File Deletion failed (missing)\n");
    ASSERT_NE(failed, std::string::npos) << text;
    EXPECT_NE(text.find("Error is (No such file or directory)\n", failed), std::string::npos) << text;
}

TEST_F(FileSystemTest, DeleteRemovesFilesOnly) {
    // The root itself while it is empty, then an empty folder in it.
    for (const char* path : {"/", "", "."}) {
        EXPECT_FALSE(files->Delete(path)) << path;
        EXPECT_TRUE(std::filesystem::is_directory(root)) << path;
    }
    std::filesystem::create_directory("empty");
    EXPECT_FALSE(files->Delete("empty"));
    EXPECT_TRUE(std::filesystem::is_directory("empty"));
}

TEST_F(FileSystemTest, ListingNamesOneFileOnly) {
    WriteAll("five", "12345");
    std::filesystem::create_directory("folder");
    std::vector<IFileSystem::ListFilesItem> listed;
    ASSERT_TRUE(files->GetListFiles("/five", listed));
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].name, "/five");
    EXPECT_EQ(listed[0].size, 5u);
    EXPECT_FALSE(listed[0].version || listed[0].creationDate || listed[0].modificationDate || listed[0].checksum ||
                 listed[0].readOnly);
    for (const char* other : {"missing", "folder"}) {
        EXPECT_FALSE(files->GetListFiles(other, listed)) << other;
        EXPECT_TRUE(listed.empty()) << other;
    }
}

TEST_F(FileSystemTest, FreespaceOfTheRootAndOfAMissingPath) {
    // Other programs change the figure all the time: only its order of magnitude is stable.
    const uint64_t free = files->Freespace("/");
    const uint64_t capacity = std::filesystem::space(root).capacity;
    EXPECT_GT(free, 0u);
    EXPECT_LE(free, capacity);
    EXPECT_EQ(files->Freespace("missing/deeper"), std::numeric_limits<uint64_t>::max());
}

TEST_F(FileSystemTest, FoldersAreNeitherMadeNorRemoved) {
    std::filesystem::create_directory("kept");
    EXPECT_FALSE(files->MKDIR("made"));
    EXPECT_FALSE(files->RMDIR("kept"));
    EXPECT_FALSE(std::filesystem::exists("made"));
    EXPECT_TRUE(std::filesystem::exists("kept"));
}

TEST_F(FileSystemTest, TransferResultsAreLoggedAndKept) {
    sturmetest::ConsoleLogCapture log(6);
    files->PutFileResult(nullptr, true, false, "\"File not found.\"");
    EXPECT_EQ(files->LastPutFileError(), "\"File not found.\"");
    EXPECT_FALSE(files->LastPutFileSuccess());
    files->PutFileResult(nullptr, "10.0.0.2", false, true, nullptr);
    EXPECT_TRUE(files->LastPutFileSuccess());
    files->PutFileResult(nullptr, false, true, nullptr);
    EXPECT_EQ(files->LastPutFileError(), "");
    files->GetFileResult(nullptr, true, true, nullptr);
    EXPECT_EQ(files->VerifyPutFile("any", 10), 0u);
    const std::string& text = log.Text();
    EXPECT_NE(text.find("TQ7700I Putfile result: isSend: true isSuccess: false \"File not found.\"\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("TQ7701I File transfer result for device 10.0.0.2 isSuccess: true \n"), std::string::npos)
        << text;
    EXPECT_NE(text.find("TQ7700I Putfile result: isSend: false isSuccess: true \n"), std::string::npos) << text;
}

TEST_F(FileSystemTest, TraceResultIsNotWrittenBelowItsLevel) {
    sturmetest::ConsoleLogCapture log(5);
    files->PutFileResult(nullptr, true, true, "x");
    EXPECT_EQ(log.Text().find("TQ7700I"), std::string::npos);
}

TEST_F(FileSystemTest, APutThatWouldPassTheDiskRuleIsRefusedBeforeItsFileIsMade) {
    constexpr std::size_t kKiB = 1024;
    WriteAll("old.bin", "OLD");
    sturmetest::DiskRuleGuard rule(0, 0, std::string());
    rule.Leave(256 * kKiB, root);
    {
        // Past the rule: refused, and the file it names stays as it was.
        sturmetest::ConsoleLogCapture log(TarvinoxLog::kWarning);
        EXPECT_EQ(files->VerifyPutFile("old.bin", 300 * kKiB), IFileSystem::kNoDiskRoom);
        EXPECT_NE(log.Text().find("TQ7709W File refused, not enough disk space (old.bin, 307200 bytes)"),
                  std::string::npos)
            << log.Text();
        EXPECT_EQ(ReadAll("old.bin"), "OLD");
    }
    // Within it: what a put announced is not held from others (a writer at a trickle would
    // hold it for hours); its bytes ask for room as they come, and the receive's second
    // look at the file passes.
    EXPECT_EQ(files->VerifyPutFile("a.bin", 192 * kKiB), 0u);
    IFileSystem::FileHandle a = files->Create("a.bin", true);
    ASSERT_NE(a, IFileSystem::kNoFile);
    EXPECT_EQ(files->VerifyPutFile("b.bin", 128 * kKiB), 0u);
    EXPECT_EQ(files->VerifyPutFile("a.bin", 192 * kKiB), 0u);
    EXPECT_TRUE(files->Append(a, Bytes(std::string(192 * kKiB, 'a'))));
    EXPECT_EQ(files->VerifyPutFile("b.bin", 128 * kKiB), IFileSystem::kNoDiskRoom);
    {
        sturmetest::ConsoleLogCapture log(TarvinoxLog::kWarning);
        EXPECT_FALSE(files->Append(a, Bytes(std::string(128 * kKiB, 'b'))));
        EXPECT_NE(log.Text().find("TQ7710W File write refused, not enough disk space"), std::string::npos)
            << log.Text();
    }
    EXPECT_TRUE(files->Append(a, Bytes(std::string(32 * kKiB, 'c'))));
    EXPECT_TRUE(files->CloseWhole(a));
    EXPECT_EQ(std::filesystem::file_size("a.bin"), 224 * kKiB);
    // 32 KiB are left. A put that wrote nothing holds nothing.
    EXPECT_EQ(files->VerifyPutFile("c.bin", 24 * kKiB), 0u);
    IFileSystem::FileHandle c = files->Create("c.bin", true);
    ASSERT_NE(c, IFileSystem::kNoFile);
    EXPECT_EQ(files->VerifyPutFile("b.bin", 16 * kKiB), 0u);
    EXPECT_TRUE(files->Close(c));
    EXPECT_EQ(files->VerifyPutFile("b.bin", 16 * kKiB), 0u);
    // Bytes ask as they come, whatever was announced for which path.
    EXPECT_EQ(files->VerifyPutFile("d.bin", 8 * kKiB), 0u);
    IFileSystem::FileHandle b = files->Create("b.bin", true);
    ASSERT_NE(b, IFileSystem::kNoFile);
    EXPECT_TRUE(files->Append(b, Bytes(std::string(16 * kKiB, 'b'))));
    EXPECT_FALSE(files->Append(b, Bytes(std::string(32 * kKiB, 'b'))));
    EXPECT_TRUE(files->Close(b));
}

TEST_F(FileSystemTest, APutTakesTheFilesPlaceOnlyWhole) {
    WriteAll("file", "old");
    ASSERT_EQ(::chmod("file", 0640), 0);
    std::filesystem::create_symlink("file", "link");
    std::ifstream reader("file", std::ios::binary);
    // Given up: the file stays as it was, and nothing is left beside it.
    IFileSystem::FileHandle given = files->Create("file", true);
    ASSERT_NE(given, IFileSystem::kNoFile);
    EXPECT_TRUE(files->Append(given, Bytes("new")));
    EXPECT_EQ(ReadAll("file"), "old");
    EXPECT_EQ(FolderNames(".").size(), 3u);
    EXPECT_TRUE(files->Close(given));
    EXPECT_EQ(ReadAll("file"), "old");
    EXPECT_EQ(FolderNames("."), (std::vector<std::string>{"file", "link"}));
    // Whole, through a link: the file it names takes the new bytes and keeps its mode; the
    // link stays a link, and a reader of the old file reads it whole.
    IFileSystem::FileHandle whole = files->Create("link", true);
    ASSERT_NE(whole, IFileSystem::kNoFile);
    EXPECT_TRUE(files->Append(whole, Bytes("new")));
    EXPECT_TRUE(files->CloseWhole(whole));
    EXPECT_EQ(ReadAll("file"), "new");
    EXPECT_EQ(std::filesystem::status("file").permissions(), static_cast<std::filesystem::perms>(0640));
    EXPECT_TRUE(std::filesystem::is_symlink("link"));
    EXPECT_EQ(FolderNames("."), (std::vector<std::string>{"file", "link"}));
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(reader), std::istreambuf_iterator<char>()), "old");
}

TEST_F(FileSystemTest, AProgramSwappingEachReplacementFileForALinkHasNothingWrittenThroughIt) {
    // A file elsewhere that only its owner may read, and a program that swaps each new
    // replacement file of the root for a link to it the moment it is there.
    zqtest::TempDir elsewhere;
    const std::string outside = elsewhere.write("outside", "secret");
    ASSERT_EQ(::chmod(outside.c_str(), 0600), 0);
    WriteAll("target", "old");
    ASSERT_EQ(::chmod("target", 0644), 0);
    std::size_t whole = 0;
    {
        sturmetest::LinkSwapper swapper(
            root, [](std::size_t put) { return ".\x01put" + std::to_string(put + 1); }, outside);
        ASSERT_TRUE(swapper.Watching());
        for (int put = 0; put < 200; ++put) {
            IFileSystem::FileHandle file = files->Create("target", true);
            EXPECT_NE(file, IFileSystem::kNoFile) << "put " << put;
            if (file == IFileSystem::kNoFile) continue;
            EXPECT_TRUE(files->Append(file, Bytes("put " + std::to_string(put))));
            whole += files->CloseWhole(file) ? 1 : 0;
        }
        std::cout << "200 puts: " << swapper.Swaps() << " replacement files swapped for a link, " << whole
                  << " whole\n";
        EXPECT_GT(swapper.Swaps(), 0u);
    }
    EXPECT_EQ(ReadAll(outside), "secret");
    EXPECT_EQ(std::filesystem::status(outside).permissions(), static_cast<std::filesystem::perms>(0600));
    // The target is the last whole put's, or as it was: a file, never the link.
    EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status("target")));
    EXPECT_EQ(ReadAll("target").rfind(whole > 0 ? "put " : "old", 0), 0u) << ReadAll("target");
    EXPECT_EQ(FolderNames("."), std::vector<std::string>{"target"});
}

TEST_F(FileSystemTest, AProgramSwappingAFileBeingOpenedForALinkOrAFifoHasNeitherFollowedNorWaitedOn) {
    // Another program exchanges a file of the root, without pause, with a link to a file
    // elsewhere or with a FIFO no one writes into, while a peer's reads open it again and
    // again. A read takes the file or nothing: never what the link names, and never the
    // FIFO, which would hold the thread for as long as no program writes into it.
    zqtest::TempDir elsewhere;
    const std::string outside = elsewhere.write("outside", "secret");
    enum class Swapped { kLink, kFifo };
    for (Swapped swapped : {Swapped::kLink, Swapped::kFifo}) {
        const char* const what = swapped == Swapped::kLink ? "link" : "FIFO";
        WriteAll("shared", "inside");
        ASSERT_EQ(swapped == Swapped::kLink ? ::symlink(outside.c_str(), "staged") : ::mkfifo("staged", 0666), 0);
        std::atomic<bool> stop{false};
        std::atomic<int> exchanges{0};
        std::thread swapper([&] {
            while (!stop) {
                if (::renameat2(AT_FDCWD, "staged", AT_FDCWD, "shared", RENAME_EXCHANGE) == 0) ++exchanges;
            }
        });
        auto reads = std::async(std::launch::async, [&] {
            int opened = 0;
            for (int read = 0; read < 3000; ++read) {
                IFileSystem::FileHandle file = files->Open("shared");
                if (file == IFileSystem::kNoFile) continue;
                ++opened;
                std::vector<uint8_t> out;
                files->Read(file, 100, out);
                EXPECT_EQ(out, Bytes("inside")) << what << ", read " << read;
                files->Close(file);
            }
            return opened;
        });
        const bool ended = reads.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
        stop = true;
        swapper.join();
        if (!ended) {
            // Held in the FIFO's open: a writer that comes and goes lets it go.
            for (const char* name : {"shared", "staged"}) ::close(::open(name, O_WRONLY | O_NONBLOCK));
        }
        EXPECT_TRUE(ended) << what << ": a read waited on the FIFO";
        const int opened = reads.get();
        std::cout << what << ": " << exchanges << " exchanges, " << opened << " of 3000 reads opened the file\n";
        EXPECT_GT(exchanges, 0) << what;
        EXPECT_GT(opened, 0) << what;
        std::filesystem::remove("shared");
        std::filesystem::remove("staged");
    }
    EXPECT_EQ(ReadAll(outside), "secret");
}

/// The file system with every path resolved by openat2 (false) and by the walk that stands
/// in where the kernel has none (true).
class FileSystemPathsTest : public FileSystemTest, public testing::WithParamInterface<bool> {
protected:
    sturmetest::WalkOnlyWhile _walk{GetParam()};
};

TEST_P(FileSystemPathsTest, NothingOutsideTheRootIsReadWrittenOrLeftWhateverAnotherProgramSwapsIn) {
    // What another program swaps in on a path (a link at its last part, a linked folder in
    // its middle, a folder removed and a link put in its place, a folder exchanged in a loop
    // with a link to a folder elsewhere), and each peer operation on the path: getfile,
    // putfile, deletefile, listfiles. Each is done beneath the root or refused; nothing
    // elsewhere is read, written, removed or left. Links that stay beneath the root, absolute
    // or relative, lead every operation alike.
    zqtest::TempDir elsewhere;
    const std::string secret = elsewhere.write("file", "secret");
    elsewhere.write("victim", "kept");
    ASSERT_EQ(::chmod(secret.c_str(), 0600), 0);
    std::filesystem::create_directory("sub");
    WriteAll("sub/file", "inside!");
    ASSERT_EQ(::symlink(secret.c_str(), "sub/link"), 0);
    ASSERT_EQ(::symlink(elsewhere.path().c_str(), "linked"), 0);

    // Each operation: what a get read, a list's size, whether a put or a delete was done.
    const auto get = [&](const std::string& path) -> std::optional<std::string> {
        IFileSystem::FileHandle file = files->Open(path.c_str());
        if (file == IFileSystem::kNoFile) return std::nullopt;
        std::vector<uint8_t> out;
        files->Read(file, 100, out);
        files->Close(file);
        return std::string(out.begin(), out.end());
    };
    const auto list = [&](const std::string& path) -> std::optional<uint64_t> {
        std::vector<IFileSystem::ListFilesItem> listed;
        if (!files->GetListFiles(path.c_str(), listed)) return std::nullopt;
        return listed.at(0).size;
    };
    const auto put = [&](const std::string& path) {
        if (files->VerifyPutFile(path.c_str(), 4) != 0) return false;
        IFileSystem::FileHandle file = files->Create(path.c_str(), true);
        if (file == IFileSystem::kNoFile) return false;
        if (!files->Append(file, Bytes("peer"))) return files->Close(file) && false;
        return files->CloseWhole(file);
    };
    const auto expectElsewhereUnchanged = [&](const char* after) {
        EXPECT_EQ(FolderNames(elsewhere.path()), (std::vector<std::string>{"file", "victim"})) << after;
        EXPECT_EQ(ReadAll(secret), "secret") << after;
        EXPECT_EQ(ReadAll(elsewhere / "victim"), "kept") << after;
        EXPECT_EQ(std::filesystem::status(secret).permissions(), static_cast<std::filesystem::perms>(0600)) << after;
    };

    struct Case {
        const char* swapped;
        const char* path;
    };
    std::filesystem::create_directory("gone");
    std::filesystem::remove("gone");
    ASSERT_EQ(::symlink(elsewhere.path().c_str(), "gone"), 0);
    for (const Case& c : {Case{"a link at the last part", "sub/link"}, Case{"a linked folder", "linked/file"},
                          Case{"a linked folder", "linked/victim"}, Case{"a removed folder, a link in its place", "gone/victim"}}) {
        SCOPED_TRACE(std::string(c.swapped) + ": " + c.path);
        EXPECT_FALSE(get(c.path));
        EXPECT_FALSE(list(c.path));
        EXPECT_FALSE(put(c.path));
        EXPECT_FALSE(files->Delete(c.path));
        expectElsewhereUnchanged(c.swapped);
    }

    ASSERT_EQ(::symlink((root + "/sub").c_str(), "absolute"), 0);
    ASSERT_EQ(::symlink("../sub", "sub/relative"), 0);
    for (const char* inside : {"absolute", "sub/relative"}) {
        SCOPED_TRACE(inside);
        const std::string folder = std::string(inside) + "/";
        EXPECT_EQ(get(folder + "file"), std::optional<std::string>("inside!"));
        EXPECT_EQ(list(folder + "file"), std::optional<uint64_t>(7));
        EXPECT_TRUE(put(folder + "made"));
        EXPECT_EQ(ReadAll("sub/made"), "peer");
        EXPECT_TRUE(files->Delete((folder + "made").c_str()));
    }
    std::filesystem::remove("absolute");
    std::filesystem::remove("sub/relative");
    // A link at the last part that stays beneath: read and listed through, and a put writes
    // what it names, the link staying one.
    ASSERT_EQ(::symlink((root + "/sub/file").c_str(), "sub/absname"), 0);
    ASSERT_EQ(::symlink("../sub/file", "sub/relname"), 0);
    for (const char* inside : {"sub/absname", "sub/relname"}) {
        SCOPED_TRACE(inside);
        EXPECT_EQ(get(inside), std::optional<std::string>("inside!"));
        EXPECT_EQ(list(inside), std::optional<uint64_t>(7));
        EXPECT_TRUE(put(inside));
        EXPECT_EQ(ReadAll("sub/file"), "peer");
        EXPECT_TRUE(std::filesystem::is_symlink(inside));
        WriteAll("sub/file", "inside!");
    }
    std::filesystem::remove("sub/absname");
    std::filesystem::remove("sub/relname");

    std::size_t served = 0;
    std::size_t written = 0;
    {
        sturmetest::FolderExchanger exchanger("sub", elsewhere.path());
        ASSERT_TRUE(exchanger.Running());
        for (int round = 0; exchanger.Running() && round < 3000; ++round) {
            if (const std::optional<std::string> read = get("sub/file")) {
                EXPECT_EQ(*read, "inside!") << "round " << round;
                ++served;
            }
            if (const std::optional<uint64_t> size = list("sub/file")) { EXPECT_EQ(*size, 7u) << "round " << round; }
            written += put("sub/put") ? 1 : 0;
            EXPECT_FALSE(files->Delete("sub/victim")) << "round " << round;
        }
        std::cout << "a folder exchanged " << exchanger.Exchanges() << " times: " << served << " gets served, "
                  << written << " puts whole\n";
        EXPECT_GT(exchanger.Exchanges(), 0u);
    }
    EXPECT_GT(served, 0u);
    EXPECT_GT(written, 0u);
    expectElsewhereUnchanged("a folder exchanged in a loop");
    EXPECT_EQ(FolderNames("sub"), (std::vector<std::string>{"file", "link", "put"}));
    EXPECT_EQ(ReadAll("sub/put"), "peer");
}

INSTANTIATE_TEST_SUITE_P(OpenAt2AndWalk, FileSystemPathsTest, testing::Bool(), sturmetest::ResolutionName);

TEST_F(FileSystemTest, TwoPutsWithRoomForBothAndALittleMoreBothSucceed) {
    // Room for the two puts and 128 KiB; each holds room a step ahead of what it wrote,
    // never past what it announced: neither keeps room from the other that it will not
    // write, however their blocks and ends interleave.
    constexpr std::size_t kKiB = 1024;
    constexpr std::size_t kA = 10 * 1024 * kKiB + 512 * kKiB;
    constexpr std::size_t kB = 3 * 1024 * kKiB + 100 * kKiB;
    constexpr std::size_t kBlock = 64 * kKiB;
    sturmetest::DiskRuleGuard rule(0, 0, std::string());
    rule.Leave(kA + kB + 128 * kKiB, root);
    ASSERT_EQ(files->VerifyPutFile("a.bin", kA), 0u);
    IFileSystem::FileHandle a = files->Create("a.bin", true);
    ASSERT_NE(a, IFileSystem::kNoFile);
    // A writes all it announced but its last block, and holds no room beyond it.
    for (std::size_t done = 0; done + kBlock < kA; done += kBlock) {
        ASSERT_TRUE(files->Append(a, Bytes(std::string(std::min(kBlock, kA - kBlock - done), 'a')))) << done;
    }
    // B begins during A's last MiB, and writes all of it before A's end.
    ASSERT_EQ(files->VerifyPutFile("b.bin", kB), 0u);
    IFileSystem::FileHandle b = files->Create("b.bin", true);
    ASSERT_NE(b, IFileSystem::kNoFile);
    for (std::size_t done = 0; done < kB; done += kBlock) {
        ASSERT_TRUE(files->Append(b, Bytes(std::string(std::min(kBlock, kB - done), 'b')))) << done;
    }
    EXPECT_TRUE(files->CloseWhole(b));
    EXPECT_TRUE(files->Append(a, Bytes(std::string(kBlock, 'a'))));
    EXPECT_TRUE(files->CloseWhole(a));
    EXPECT_EQ(std::filesystem::file_size("a.bin"), kA);
    EXPECT_EQ(std::filesystem::file_size("b.bin"), kB);
}

TEST_F(FileSystemTest, WhatPutsCutShortLeftIsSweptFolderByFolder) {
    std::filesystem::create_directories("sub/deeper");
    std::filesystem::create_directories(".\x01putfolder");
    for (const char* left : {".\x01put1", "sub/deeper/.\x01put77"}) WriteAll(left, "part");
    std::filesystem::create_symlink("sub", "out");
    WriteAll("kept", "k");
    std::string logged;
    {
        sturmetest::ConsoleLogCapture log(TarvinoxLog::kInfo);
        files->SweepLeftovers();
        logged = log.Text();
    }
    EXPECT_EQ(FolderNames("."), (std::vector<std::string>{".\x01putfolder", "kept", "out", "sub", "sub/deeper"}));
    EXPECT_NE(logged.find("TQ7712I Unfinished file transfer removed (" + root + "/sub/deeper/.\x01put77)"),
              std::string::npos)
        << logged;
    // Later puts take names of their own again.
    IFileSystem::FileHandle file = files->Create("kept", true);
    ASSERT_NE(file, IFileSystem::kNoFile);
    EXPECT_TRUE(files->CloseWhole(file));
    EXPECT_EQ(ReadAll("kept"), "");
}

}  // namespace
