// A file written beside the one it replaces: made only where nothing is, written through
// the descriptor that made it, and given the target's name only once whole and only while
// its own name still names it. And the folder such files are taken beneath (FileRoot): no
// part of a path leads out of it, whatever another program swaps in on the way.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "BothResolutions.h"
#include "FileReplacement.h"
#include "FileRoot.h"
#include "LinkSwapper.h"
#include "RegularFile.h"
#include "TempDir.h"
#include "TestDirectory.h"
#include "TestFiles.h"

/// While set, the link another program's swap puts at the name "new" just before each
/// exchange of names a replacement makes there (SwapBeforeEachExchange).
std::atomic<const char*> g_swapTo{nullptr};
std::atomic<std::size_t> g_swapsBefore{0};

/// Every exchange of names the library makes passes here.
extern "C" int renameat2(int from, const char* name, int to, const char* into, unsigned int flags) noexcept {
    const char* const target = g_swapTo;
    if (target != nullptr && (flags & RENAME_EXCHANGE) != 0 && from != AT_FDCWD && std::strcmp(name, "new") == 0) {
        // The other program's exchange of the name with a link of its own, and the removal of
        // what it held, as LinkSwapper makes them.
        if (::symlinkat(target, from, "swap-staged-link") == 0 &&
            ::syscall(SYS_renameat2, from, "swap-staged-link", from, "new", RENAME_EXCHANGE) == 0) {
            ++g_swapsBefore;
        }
        ::unlinkat(from, "swap-staged-link", 0);
    }
    return static_cast<int>(::syscall(SYS_renameat2, from, name, to, into, flags));
}

namespace {

using FileReplacement::NewFile;

/// Has another program swap the name "new" for a link to `target` just before each exchange
/// of names a replacement makes, while it lives (none with a null target).
class SwapBeforeEachExchange {
public:
    explicit SwapBeforeEachExchange(const char* target) : _before(g_swapsBefore) { g_swapTo = target; }
    ~SwapBeforeEachExchange() { g_swapTo = nullptr; }
    SwapBeforeEachExchange(const SwapBeforeEachExchange&) = delete;
    SwapBeforeEachExchange& operator=(const SwapBeforeEachExchange&) = delete;

    /// How many names it swapped.
    std::size_t Swaps() const { return g_swapsBefore - _before; }

private:
    std::size_t _before;
};

/// The permission bits of the file at `path`.
mode_t ModeOf(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 ? status.st_mode & 07777 : 0;
}

class FileReplacementTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(directory.Path().empty());
        zqtest::writeFile(outside, "secret");
        ASSERT_EQ(::chmod(outside.c_str(), 0600), 0);
        zqtest::writeFile("target", "old");
    }

    /// The outside file is as it was made.
    void ExpectOutsideUnchanged() const {
        EXPECT_EQ(zqtest::readFile(outside), "secret");
        EXPECT_EQ(ModeOf(outside), 0600u);
    }

    sturmetest::TestDirectory directory;
    zqtest::TempDir elsewhere;
    const std::string outside = elsewhere / "outside";
};

TEST_F(FileReplacementTest, AWholeFileTakesTheTargetsPlaceAndOneGivenUpGoes) {
    {
        NewFile given("new");
        ASSERT_TRUE(given.IsOpen());
        EXPECT_TRUE(given.Write("abc", 3));
        EXPECT_FALSE(given.Replace("target")) << "not synced";
    }
    EXPECT_FALSE(std::filesystem::exists("new"));
    EXPECT_EQ(zqtest::readFile("target"), "old");
    NewFile whole("new");
    ASSERT_TRUE(whole.IsOpen());
    EXPECT_TRUE(whole.SetMode(0640));
    EXPECT_TRUE(whole.Write("abc", 3));
    EXPECT_TRUE(whole.Sync());
    EXPECT_FALSE(whole.Write("d", 1)) << "closed";
    EXPECT_TRUE(whole.Replace("target"));
    EXPECT_EQ(zqtest::readFile("target"), "abc");
    EXPECT_EQ(ModeOf("target"), 0640u);
    EXPECT_FALSE(std::filesystem::exists("new"));
}

TEST_F(FileReplacementTest, AFileTakesANameNoFileHasAndNeverAFoldersPlace) {
    std::filesystem::create_directory("folder");
    zqtest::writeFile("folder/kept", "kept");
    struct Case {
        const char* target;
        bool replaced;
    };
    for (const Case& c : {Case{"missing", true}, Case{"folder", false}}) {
        {
            NewFile file("new");
            ASSERT_TRUE(file.IsOpen()) << c.target;
            EXPECT_TRUE(file.Write("abc", 3)) << c.target;
            EXPECT_TRUE(file.Sync()) << c.target;
            EXPECT_EQ(file.Replace(c.target), c.replaced) << c.target;
        }
        EXPECT_FALSE(std::filesystem::exists("new")) << c.target;
    }
    EXPECT_EQ(zqtest::readFile("missing"), "abc");
    EXPECT_EQ(zqtest::readFile("folder/kept"), "kept");
}

TEST_F(FileReplacementTest, NothingIsMadeWhereSomethingIsAndWhatIsThereStays) {
    ASSERT_EQ(::symlink(outside.c_str(), "link"), 0);
    zqtest::writeFile("file", "other");
    for (const char* name : {"link", "file"}) {
        NewFile file(name);
        EXPECT_FALSE(file.IsOpen()) << name;
        EXPECT_FALSE(file.Write("x", 1)) << name;
        EXPECT_FALSE(file.Sync()) << name;
    }
    EXPECT_TRUE(std::filesystem::is_symlink("link"));
    EXPECT_EQ(zqtest::readFile("file"), "other");
    ExpectOutsideUnchanged();
}

TEST_F(FileReplacementTest, ANameSwappedForALinkIsNeitherWrittenThroughNorRenamedIntoPlace) {
    {
        NewFile file("new");
        ASSERT_TRUE(file.IsOpen());
        // Another program puts a link to the outside file in its place.
        ASSERT_EQ(::unlink("new"), 0);
        ASSERT_EQ(::symlink(outside.c_str(), "new"), 0);
        EXPECT_TRUE(file.SetMode(0644));
        EXPECT_TRUE(file.Write("put bytes", 9));
        EXPECT_TRUE(file.Sync());
        EXPECT_FALSE(file.Replace("target"));
        ExpectOutsideUnchanged();
        EXPECT_EQ(zqtest::readFile("target"), "old");
    }
    // What was put there goes with the file.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status("new")));
    ExpectOutsideUnchanged();
}

TEST_F(FileReplacementTest, ANameSwappedAgainWhileItIsGivenBackPutsNothingInTheTargetsPlace) {
    // Another program swaps the file's name for a link to the outside file the moment it is
    // there, as often as it can; then, every round, at the worst moments: just before each
    // exchange of names the replacement makes, so that it swaps it again while a
    // replacement that found a link at the name gives the target back its file. The target
    // is the old file, the new one, or, when what the other program swapped out was the old
    // one, nothing: never a link.
    for (const bool worst : {false, true}) {
        SCOPED_TRACE(worst ? "swapped before each exchange" : "swapped as often as it can");
        std::size_t replaced = 0;
        std::size_t refused = 0;
        std::optional<sturmetest::LinkSwapper> swapper;
        if (!worst) {
            swapper.emplace(std::filesystem::current_path().string(), [](std::size_t) { return std::string("new"); },
                            outside);
            ASSERT_TRUE(swapper->Watching());
        }
        const SwapBeforeEachExchange swapping(worst ? outside.c_str() : nullptr);
        for (int round = 0; round < 2000; ++round) {
            NewFile file("new");
            if (!file.IsOpen()) continue;
            const bool whole = file.Write("new", 3) && file.Sync();
            (whole && file.Replace("target") ? replaced : refused) += 1;
            const std::filesystem::file_status status = std::filesystem::symlink_status("target");
            const bool there = std::filesystem::exists(status);
            ASSERT_TRUE(std::filesystem::is_regular_file(status) || !there) << "round " << round;
            if (!there) zqtest::writeFile("target", "old");
        }
        const std::size_t swaps = swapper ? swapper->Swaps() : swapping.Swaps();
        swapper.reset();
        std::cout << swaps << " swaps: " << replaced << " replaced, " << refused << " refused\n";
        EXPECT_GT(swaps, 0u);
        if (worst) { EXPECT_EQ(refused, 2000u) << "every round found the other program's link"; }
    }
    ExpectOutsideUnchanged();
}

/// The names in `folder`, sorted.
std::set<std::string> NamesIn(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.insert(entry.path().filename());
    return names;
}

/// What the regular file `relative` beneath `root` holds, or "refused" when it is not
/// opened.
std::string ReadBeneath(const FileRoot& root, const std::string& relative) {
    const int file = root.OpenFile(relative, O_RDONLY);
    if (file < 0) return "refused";
    std::vector<uint8_t> bytes;
    RegularFile::Read(file, 100, bytes);
    ::close(file);
    return std::string(bytes.begin(), bytes.end());
}

/// FileRoot with openat2 (false) and with the walk that stands in where the kernel has
/// none (true).
class FileRootTest : public testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        ASSERT_FALSE(directory.Path().empty());
        zqtest::writeFile(elsewhere / "secret", "secret");
        ASSERT_EQ(::chmod((elsewhere / "secret").c_str(), 0600), 0);
        std::filesystem::create_directories("sub");
        std::filesystem::create_directories("deep");
        zqtest::writeFile("sub/file", "inside");
    }
    /// The folder elsewhere holds its file alone, as it was made.
    void ExpectElsewhereUnchanged() const {
        EXPECT_EQ(NamesIn(elsewhere.path()), std::set<std::string>{"secret"});
        EXPECT_EQ(zqtest::readFile(elsewhere / "secret"), "secret");
    }

    sturmetest::WalkOnlyWhile walk{GetParam()};
    sturmetest::TestDirectory directory;
    zqtest::TempDir elsewhere;
};

TEST_P(FileRootTest, EveryPartOfAPathStaysBeneathTheRootLinksThatStayIncluded) {
    const std::string here = std::filesystem::current_path();
    ASSERT_EQ(::symlink("sub", "in"), 0);
    ASSERT_EQ(::symlink("../sub", "deep/back"), 0);
    ASSERT_EQ(::symlink(elsewhere.path().c_str(), "out"), 0);
    ASSERT_EQ(::symlink(std::filesystem::relative(elsewhere.path(), here).c_str(), "up"), 0);
    ASSERT_EQ(::symlink((here + "/sub").c_str(), "absolute"), 0);
    ASSERT_EQ(::symlink((here + "/deep/../sub").c_str(), "deep/absback"), 0);
    ASSERT_EQ(::symlink((here + "/../" + here.substr(here.rfind('/') + 1) + "x").c_str(), "absout"), 0);
    ASSERT_EQ(::symlink(("../" + here.substr(here.rfind('/') + 1) + "/sub").c_str(), "climb"), 0);
    ASSERT_EQ(::symlink("sub/file", "filelink"), 0);
    ASSERT_EQ(::symlink((elsewhere / "secret").c_str(), "sub/secretlink"), 0);
    ASSERT_EQ(::mkfifo("fifo", 0600), 0);
    ASSERT_EQ(::symlink("loop", "loop"), 0);
    const FileRoot root(".");
    ASSERT_TRUE(root.IsOpen());
    struct Case {
        const char* path;
        const char* read;  ///< what the file holds, or "refused"
        bool removed;      ///< whether Remove removes what is there (a link itself) when refused
    };
    const Case cases[] = {
        {"sub/file", "inside", false},
        {"/sub//./file", "inside", false},
        {"in/file", "inside", false},             // a link that stays beneath
        {"deep/back/file", "inside", false},      // through ".." and back, beneath
        {"sub/../sub/file", "inside", false},
        {"../x", "refused", false},
        {"out/secret", "refused", false},         // a link to a folder elsewhere
        {"up/secret", "refused", false},          // a relative one
        {"absolute/file", "inside", false},       // an absolute link that leads beneath the root
        {"deep/absback/file", "inside", false},   // through ".." and back, absolute
        {"climb/file", "inside", false},          // above the root and back into it
        {"absout/file", "refused", false},        // an absolute link beside the root
        {"filelink", "refused", true},            // a link at a file's own name is never followed
        {"sub/secretlink", "refused", true},
        {"sub", "refused", false},                // a folder is no file
        {"fifo/file", "refused", false},          // nothing waits on a FIFO on the way
        {"loop/file", "refused", false},          // a link that leads to itself
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ReadBeneath(root, c.path), c.read) << c.path;
        // Nothing is made, or removed, where a refused path leads.
        const FileRoot::Place place = root.Locate((std::filesystem::path(c.path).parent_path() / "made").string());
        if (place.IsOpen()) {
            FileReplacement::NewFile made(place.Folder(), "made");
            EXPECT_TRUE(made.Write("x", 1)) << c.path;
        }
        if (std::string(c.read) == "refused") { EXPECT_EQ(root.Remove(c.path), c.removed) << c.path; }
    }
    EXPECT_GE(root.OpenFolder("in"), 0);
    EXPECT_GE(root.OpenFolder("absolute"), 0);
    EXPECT_LT(root.OpenFolder("out"), 0);
    EXPECT_EQ(errno, EXDEV);
    EXPECT_LT(root.OpenFolder("fifo"), 0);
    EXPECT_EQ(errno, ENOTDIR);
    EXPECT_LT(root.OpenFolder("loop"), 0);
    EXPECT_EQ(errno, ELOOP);
    EXPECT_EQ(zqtest::readFile("sub/file"), "inside");
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status("filelink"))) << "the link itself went";
    EXPECT_TRUE(std::filesystem::is_directory("sub"));
    ExpectElsewhereUnchanged();
}

TEST_P(FileRootTest, AFolderExchangedInALoopWithALinkOutLeadsNothingOut) {
    // Another program exchanges `sub` with a link to the folder elsewhere without pause,
    // while files under `sub/` are read, put (made, written, renamed into place) and
    // removed: each is done in `sub` or not at all, never elsewhere, and what is not done
    // is refused as leading out.
    zqtest::writeFile(elsewhere / "file", "outside");
    const FileRoot root(".");
    std::size_t read = 0;
    std::size_t put = 0;
    {
        sturmetest::FolderExchanger exchanger("sub", elsewhere.path());
        for (int round = 0; exchanger.Running() && round < 5000; ++round) {
            const std::string got = ReadBeneath(root, "sub/file");
            if (got != "refused") {
                EXPECT_EQ(got, "inside") << "round " << round;
                ++read;
            }
            const FileRoot::Place place = root.Locate("sub/put");
            if (!place.IsOpen()) {
                // Refused as leading out, never as missing: `sub` is always there.
                EXPECT_EQ(place.Error(), EXDEV) << "round " << round << ": " << std::strerror(place.Error());
                continue;
            }
            FileReplacement::NewFile file(place.Folder(), "new");
            put += file.Write("p", 1) && file.Sync() && file.Replace(place.Name()) ? 1 : 0;
            root.Remove("sub/secret");
        }
        std::cout << exchanger.Exchanges() << " exchanges: " << read << " reads, " << put << " puts\n";
        EXPECT_GT(exchanger.Exchanges(), 0u);
    }
    EXPECT_GT(read, 0u);
    EXPECT_GT(put, 0u);
    EXPECT_EQ(NamesIn(elsewhere.path()), (std::set<std::string>{"file", "secret"}));
    EXPECT_EQ(zqtest::readFile(elsewhere / "file"), "outside");
    EXPECT_EQ(zqtest::readFile(elsewhere / "secret"), "secret");
    EXPECT_EQ(NamesIn("sub"), (std::set<std::string>{"file", "put"}));
}

TEST_P(FileRootTest, RenamesElsewhereKeepNoPathThroughUpFromOpening) {
    // Other programs rename files elsewhere without pause, which the kernel's resolution of
    // ".." beneath a folder may take for a move of the folder itself: every open of a path
    // going up and back down beneath the root opens it all the same.
    const FileRoot root(".");
    std::atomic<bool> renaming{true};
    std::vector<std::thread> renamers;
    for (const char* name : {"a", "b", "c"}) {
        const std::string from = elsewhere / name;
        zqtest::writeFile(from, "x");
        renamers.emplace_back([&renaming, from] {
            const std::string to = from + ".moved";
            while (renaming) {
                std::rename(from.c_str(), to.c_str());
                std::rename(to.c_str(), from.c_str());
            }
        });
    }
    std::size_t refused = 0;
    int lastError = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
    for (int round = 0; round < 200000 && std::chrono::steady_clock::now() < end; ++round) {
        const FileRoot::Place place = root.Locate("deep/../sub/../deep/../sub/file");
        if (!place.IsOpen()) {
            ++refused;
            lastError = place.Error();
        }
    }
    renaming = false;
    for (std::thread& renamer : renamers) renamer.join();
    EXPECT_EQ(refused, 0u) << std::strerror(lastError);
}

/// Appends `line` to the file "log" in the folder `root` holds, as a log does: whether it
/// was written.
bool AppendIn(const FileRoot& root, const std::string& line) {
    const int file = RegularFile::OpenAt(root.Descriptor(), "log", O_WRONLY | O_CREAT | O_APPEND);
    if (file < 0) return false;
    const bool written = ::write(file, line.data(), line.size()) == static_cast<ssize_t>(line.size());
    ::close(file);
    return written;
}

TEST_P(FileRootTest, AnOperatorsFolderOnceRemovedIsTakenAgainOnlyAsARealFolderMadeAtItsPlace) {
    // The operator's folder (an absolute name), named directly or through a link there at
    // the start (followed), held as a log holds its folder. Another program removes the
    // folder the name led to and puts in its place a link to the folder elsewhere, or leads
    // the operator's name there: no line goes elsewhere. A folder made again at its place
    // takes the lines, also once the folder above it was removed and made again.
    const std::string here = std::filesystem::current_path();
    ASSERT_EQ(::symlink("parent/real", "linked"), 0);
    for (const std::string name : {"parent/logs", "linked"}) {
        SCOPED_TRACE(name);
        const std::string place = name == "linked" ? "parent/real" : name;
        const std::string operators = here + "/" + name;
        std::filesystem::create_directories(place);
        FileRoot held;
        EXPECT_FALSE(held.Hold(operators));
        EXPECT_TRUE(AppendIn(held, "one\n"));
        EXPECT_TRUE(held.Hold(operators));
        std::filesystem::remove_all(place);
        ASSERT_EQ(::symlink(elsewhere.path().c_str(), place.c_str()), 0);
        EXPECT_FALSE(held.Hold(operators));
        EXPECT_FALSE(AppendIn(held, "two\n"));
        if (name == "linked") {
            // Nothing at the place, and the name the operator gave leading elsewhere.
            std::filesystem::remove(place);
            std::filesystem::remove(name);
            ASSERT_EQ(::symlink(elsewhere.path().c_str(), name.c_str()), 0);
            EXPECT_FALSE(held.Hold(operators));
            EXPECT_FALSE(AppendIn(held, "two\n"));
            std::filesystem::remove(name);
            ASSERT_EQ(::symlink("parent/real", name.c_str()), 0);
        }
        ExpectElsewhereUnchanged();
        // rm -rf, then mkdir: the lines go on there.
        std::filesystem::remove(place);
        std::filesystem::create_directory(place);
        EXPECT_FALSE(held.Hold(operators));
        EXPECT_TRUE(AppendIn(held, "three\n"));
        EXPECT_TRUE(held.Hold(operators));
        EXPECT_EQ(zqtest::readFile(place + "/log"), "three\n");
        // rm -rf of the folder above, then mkdir -p: the same.
        std::filesystem::remove_all("parent");
        EXPECT_FALSE(held.Hold(operators));
        EXPECT_FALSE(AppendIn(held, "four\n"));
        std::filesystem::create_directories(place);
        EXPECT_FALSE(held.Hold(operators));
        EXPECT_TRUE(AppendIn(held, "five\n"));
        EXPECT_EQ(zqtest::readFile(place + "/log"), "five\n");
        std::filesystem::remove_all("parent");
    }
}

TEST_P(FileRootTest, AFolderInsideTheWorkingDirectoryIsTakenBeneathItWheneverItIsTakenNeverThroughALinkAtItsName) {
    // A folder the program holds from inside its working directory, as a log holds its
    // folder: missing at first, then a link to a folder elsewhere put on its way; removed
    // and a link put in its place, to a folder elsewhere or inside; the folder above it
    // removed. No line goes through a link at its name, nor outside; a link on the way that
    // stays beneath the working directory is followed, and a folder made again takes the
    // lines.
    std::filesystem::create_directories("other/sub");
    FileRoot held;
    EXPECT_FALSE(held.Hold("logs/sub"));
    EXPECT_FALSE(AppendIn(held, "zero\n"));
    std::filesystem::create_directory(elsewhere / "sub");
    ASSERT_EQ(::symlink(elsewhere.path().c_str(), "logs"), 0);
    EXPECT_FALSE(held.Hold("logs/sub"));
    EXPECT_FALSE(AppendIn(held, "zero\n"));
    EXPECT_TRUE(std::filesystem::is_empty(elsewhere / "sub"));
    std::filesystem::remove(elsewhere / "sub");
    ExpectElsewhereUnchanged();
    std::filesystem::remove("logs");
    std::filesystem::create_directories("logs/sub");
    EXPECT_FALSE(held.Hold("logs/sub"));
    EXPECT_TRUE(AppendIn(held, "one\n"));
    EXPECT_TRUE(held.Hold("logs/sub"));
    for (const std::string& target : {elsewhere.path(), std::string("../other/sub")}) {
        std::filesystem::remove_all("logs/sub");
        ASSERT_EQ(::symlink(target.c_str(), "logs/sub"), 0);
        EXPECT_FALSE(held.Hold("logs/sub")) << target;
        EXPECT_FALSE(AppendIn(held, "two\n")) << target;
    }
    ExpectElsewhereUnchanged();
    EXPECT_FALSE(zqtest::exists("other/sub/log"));
    std::filesystem::remove("logs/sub");
    std::filesystem::create_directory("logs/sub");
    EXPECT_FALSE(held.Hold("logs/sub"));
    EXPECT_TRUE(AppendIn(held, "three\n"));
    EXPECT_EQ(zqtest::readFile("logs/sub/log"), "three\n");
    // rm -rf of the folder above: a link there that stays beneath leads the way; then
    // mkdir -p.
    std::filesystem::remove_all("logs");
    EXPECT_FALSE(held.Hold("logs/sub"));
    EXPECT_FALSE(AppendIn(held, "four\n"));
    ASSERT_EQ(::symlink("other", "logs"), 0);
    EXPECT_FALSE(held.Hold("logs/sub"));
    EXPECT_TRUE(AppendIn(held, "five\n"));
    EXPECT_EQ(zqtest::readFile("other/sub/log"), "five\n");
    std::filesystem::remove_all("other/sub");
    std::filesystem::remove("logs");
    std::filesystem::create_directories("logs/sub");
    EXPECT_FALSE(held.Hold("logs/sub"));
    EXPECT_TRUE(AppendIn(held, "six\n"));
    EXPECT_EQ(zqtest::readFile("logs/sub/log"), "six\n");
}

TEST_P(FileRootTest, TheSweepRemovesLeftoversBeneathItsFolderAndNothingALinkLeadsTo) {
    zqtest::writeFile(elsewhere / ".leftover", "outside");
    zqtest::writeFile("sub/.leftover", "left");
    zqtest::writeFile("deep/.leftover-2", "left");
    ASSERT_EQ(::symlink(elsewhere.path().c_str(), "out"), 0);
    std::vector<std::string> removed;
    FileReplacement::Sweep(".", ".leftover", [&](const std::string& path) { removed.push_back(path); });
    std::sort(removed.begin(), removed.end());
    EXPECT_EQ(removed, (std::vector<std::string>{"./deep/.leftover-2", "./sub/.leftover"}));
    EXPECT_EQ(NamesIn(elsewhere.path()), (std::set<std::string>{".leftover", "secret"}));
}

INSTANTIATE_TEST_SUITE_P(OpenAt2AndWalk, FileRootTest, testing::Bool(), sturmetest::ResolutionName);

}  // namespace
