// Needs the sandbox: it mounts small file systems of its own. The disk rule on them: what
// peers make the device write leaves the reserve free, room held for one writer is no
// other's, the working directory stays within its total, files count as well as bytes; the
// log leaves half the reserve free and, short of room, gives up its oldest lines first and
// says how many lines it left out; a clock stepped back removes none of the files the log
// wrote last.
#include <gtest/gtest.h>

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "DailyLogs.h"
#include "DiskRoom.h"
#include "DiskFiller.h"
#include "DiskRuleGuard.h"
#include "FileRotation.h"
#include "ProcessStatus.h"
#include "TarvinoxLog.h"
#include "TestDirectory.h"
#include "TestFiles.h"
#include "Tmpfs.h"

/// How many times this program opened a folder to read it: every folder read, by the log
/// or by anything else, passes here (the library opens folders through these two).
std::atomic<unsigned long> g_folderReads{0};

extern "C" DIR* opendir(const char* name) {
    static const auto real = reinterpret_cast<DIR* (*)(const char*)>(::dlsym(RTLD_NEXT, "opendir"));
    ++g_folderReads;
    return real(name);
}

extern "C" DIR* fdopendir(int descriptor) {
    static const auto real = reinterpret_cast<DIR* (*)(int)>(::dlsym(RTLD_NEXT, "fdopendir"));
    ++g_folderReads;
    return real(descriptor);
}

/// Seconds the log's clock is set off the system's: the log stamps its lines and names its
/// daily files by gettimeofday, and a time server steps it back as this does. The files'
/// own times stay the system's, as they do on a device whose clock was stepped.
std::atomic<long> g_clockShift{0};

extern "C" int gettimeofday(struct timeval* __restrict now, void* __restrict zone) noexcept {
    static const auto real = reinterpret_cast<int (*)(struct timeval*, void*)>(::dlsym(RTLD_NEXT, "gettimeofday"));
    const int result = real(now, zone);
    if (result == 0) now->tv_sec += g_clockShift;
    return result;
}

namespace {

using sturmetest::TestDirectory;

constexpr std::uintmax_t kKiB = 1024;
constexpr std::uintmax_t kMiB = 1024 * kKiB;

std::uintmax_t Available(const std::string& path) {
    struct statvfs system {};
    if (::statvfs(path.c_str(), &system) != 0) return 0;
    return static_cast<std::uintmax_t>(system.f_bavail) * system.f_frsize;
}

std::uintmax_t Size(const std::string& path) {
    struct statvfs system {};
    if (::statvfs(path.c_str(), &system) != 0) return 0;
    return static_cast<std::uintmax_t>(system.f_blocks) * system.f_frsize;
}

/// Writes `bytes` bytes to `path` as a writer on a peer's word does: each chunk counted by
/// `pledge` first. The bytes written.
std::uintmax_t WriteCounted(DiskRoom::Pledge& pledge, const std::string& path, std::uintmax_t bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::app);
    const std::string chunk(64 * kKiB, 'w');
    std::uintmax_t written = 0;
    while (written < bytes) {
        const std::uintmax_t next = std::min<std::uintmax_t>(chunk.size(), bytes - written);
        if (!pledge.Write(next)) break;
        out.write(chunk.data(), static_cast<std::streamsize>(next));
        out.flush();
        if (!out) break;
        written += next;
    }
    return written;
}

/// A tmpfs of 8 MiB made the current directory, with a rule of its own.
class DiskRoomTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(_dir.Path().empty());
        ASSERT_EQ(_disk.Mount("disk", "8m"), "");
        _root = _disk.Path();
        _room.SetReserve(25);
    }

    TestDirectory _dir;
    zqtest::Tmpfs _disk;
    std::string _root;
    DiskRoom _room;
};

TEST_F(DiskRoomTest, WhatIsHeldLeavesTheReserveFreeAndIsNoOtherWritersRoom) {
    const std::uintmax_t reserve = Size(_root) / 4;
    const std::uintmax_t free = Available(_root) - reserve;
    EXPECT_FALSE(_room.Fits(_root + "/a", free + 1));
    EXPECT_FALSE(_room.Hold(_root + "/a", free + 1).has_value());
    std::optional<DiskRoom::Pledge> first = _room.Hold(_root + "/a", free - kMiB);
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first->Held(), free - kMiB);
    // Nothing is written yet, and the room is the first writer's.
    EXPECT_FALSE(_room.Hold(_root + "/b", 2 * kMiB).has_value());
    for (int i = 0; i < 2; ++i) EXPECT_TRUE(_room.Hold(_root + "/b", kMiB / 2).has_value()) << "given back when it went";
    // A file in a folder still to be made is on the folder's file system.
    EXPECT_FALSE(_room.Fits(_root + "/new/folder/c", 2 * kMiB));
    // What the first writer writes is taken from what it holds, and what it does not is
    // given back.
    EXPECT_EQ(WriteCounted(*first, _root + "/a", kMiB), kMiB);
    EXPECT_EQ(first->Held(), free - 2 * kMiB);
    first.reset();
    EXPECT_TRUE(_room.Fits(_root + "/b", free - 2 * kMiB));
    EXPECT_FALSE(_room.Fits(_root + "/b", free - kMiB + 64 * kKiB));
}

TEST_F(DiskRoomTest, AWriterOfUnknownLengthStopsAtTheReserveWhateverOthersHold) {
    const std::uintmax_t reserve = Size(_root) / 4;
    std::optional<DiskRoom::Pledge> other = _room.Hold(_root + "/other", kMiB);
    ASSERT_TRUE(other.has_value());
    DiskRoom::Pledge pledge = _room.Open(_root + "/grows");
    const std::uintmax_t written = WriteCounted(pledge, _root + "/grows", 64 * kMiB);
    EXPECT_GT(written, 2 * kMiB);
    EXPECT_GE(Available(_root), reserve + kMiB) << "the reserve, and what the other holds, stay free";
    EXPECT_LT(Available(_root), reserve + kMiB + 128 * kKiB) << "less than a chunk more is left";
    // The other writer's room is there for it.
    EXPECT_EQ(WriteCounted(*other, _root + "/other", kMiB), kMiB);
    EXPECT_GE(Available(_root), reserve);
}

TEST_F(DiskRoomTest, TheWorkingDirectoryStaysWithinItsTotal) {
    _room.SetReserve(0);
    std::filesystem::create_directory(_root + "/work");
    _room.SetTotal(2 * kMiB, _root + "/work");
    zqtest::writeFile(_root + "/work/there", std::string(kMiB, 't'));
    // Outside the root is not counted.
    zqtest::writeFile(_root + "/outside", std::string(3 * kMiB, 'o'));
    EXPECT_FALSE(_room.Fits(_root + "/work/new", kMiB + 64 * kKiB));
    DiskRoom::Pledge pledge = _room.Open(_root + "/work/new");
    const std::uintmax_t written = WriteCounted(pledge, _root + "/work/new", 4 * kMiB);
    EXPECT_GE(written, kMiB - 128 * kKiB);
    EXPECT_LE(written, kMiB);
    EXPECT_FALSE(_room.Fits(_root + "/work/more", 64 * kKiB));
    // Room freed under the root counts once it is measured again.
    std::filesystem::remove(_root + "/work/there");
    std::this_thread::sleep_for(DiskRoom::kMeasureAge + std::chrono::milliseconds(100));
    EXPECT_TRUE(_room.Fits(_root + "/work/more", kMiB / 2));
    // No total: only the reserve counts.
    _room.SetTotal(0, std::string());
    EXPECT_TRUE(_room.Fits(_root + "/work/more", 2 * kMiB));
}

TEST_F(DiskRoomTest, AMeasureOfALargeFolderReadsASliceATurnAndAWriterRacingItStaysWithinTheTotal) {
    // 40 folders of 1500 empty files: 60041 entries, each counted as 4 KiB.
    const std::string work = _root + "/work";
    for (int folder = 0; folder < 40; ++folder) {
        const std::string path = work + "/d" + std::to_string(folder);
        std::filesystem::create_directories(path);
        for (int file = 0; file < 1500; ++file) std::ofstream(path + "/f" + std::to_string(file));
    }
    constexpr std::uintmax_t kEntries = 40 * 1500 + 40 + 1;
    zqtest::writeFile(work + "/old", std::string(kMiB, 'o'));
    _room.SetReserve(1);
    _room.SetTotal(1, work);
    const std::uintmax_t used = _room.Used();
    EXPECT_GE(used, kEntries * 4 * kKiB);
    _room.SetTotal(used + 2 * kMiB, work);
    // A total is measured whole when it is set, on the caller's thread.
    EXPECT_GE(_room.EntriesRead(), 2 * kEntries);

    // Each turn reads at most a slice, until the measure under way (or the next one due)
    // ends: the turns it took.
    const auto turnsToMeasure = [this] {
        std::this_thread::sleep_for(DiskRoom::kMeasureAge + std::chrono::milliseconds(100));
        std::uintmax_t read = 0;
        int turns = 0;
        for (; turns < 1000; ++turns) {
            const std::uintmax_t before = _room.EntriesRead();
            _room.Fits(_root + "/work/probe", 0);
            const std::uintmax_t slice = _room.EntriesRead() - before;
            EXPECT_LE(slice, DiskRoom::kEntriesPerTurn) << turns;
            if (slice == 0 && read > 0) break;
            read += slice;
        }
        return turns;
    };
    std::filesystem::remove(work + "/old");
    std::this_thread::sleep_for(DiskRoom::kMeasureAge + std::chrono::milliseconds(100));
    _room.Fits(_root + "/work/probe", 0);
    // A writer racing the measure under way: its bytes count, and what the measure has not
    // yet seen gone (the old file) is not room yet.
    DiskRoom::Pledge pledge = _room.Open(work + "/new");
    const std::uintmax_t written = WriteCounted(pledge, work + "/new", 4 * kMiB);
    EXPECT_LE(written, 2 * kMiB);
    EXPECT_GE(written, 2 * kMiB - 128 * kKiB);
    EXPECT_FALSE(_room.Fits(work + "/more", 64 * kKiB));
    DiskRoom measured;
    measured.SetTotal(1, work);
    EXPECT_LE(measured.Used(), used + 2 * kMiB) << "the total holds";
    EXPECT_GE(turnsToMeasure(), static_cast<int>(kEntries / DiskRoom::kEntriesPerTurn) - 10);
    // Once measured again (twice: the first may count the new file twice) the old file's
    // room is free, and only that.
    turnsToMeasure();
    EXPECT_TRUE(_room.Fits(work + "/more", kMiB - 128 * kKiB));
    EXPECT_FALSE(_room.Fits(work + "/more", kMiB + 256 * kKiB));
}

TEST_F(DiskRoomTest, AFolderTreeOfAnyDepthIsMeasuredWholeHoldingWhatAFlatFolderHoldsAndTakingTurnsAsShort) {
    // A chain of 5,000 nested folders, as any local program can make one in the working
    // directory, and beside it a flat folder of as many empty files, each measured a turn at
    // a time: every folder of the chain is counted, while its measure holds about the
    // descriptors and the memory the flat folder's holds, and its turns take about as long.
    constexpr std::size_t kDepth = 5000;
    struct Measured {
        std::uintmax_t used = 0;
        std::size_t descriptors = 0;  ///< the most held at the end of a turn, beyond those before
        std::size_t heap = 0;         ///< the most the heap held at the end of a turn, beyond what it held before
        std::vector<std::chrono::steady_clock::duration> turns;  ///< what each took
        /// What half the turns took at most: a turn the machine gave others counts little.
        std::chrono::steady_clock::duration Median() {
            std::nth_element(turns.begin(), turns.begin() + turns.size() / 2, turns.end());
            return turns.empty() ? std::chrono::steady_clock::duration() : turns[turns.size() / 2];
        }
    };
    const auto measure = [](const std::string& folder) {
        Measured measured;
        const std::size_t descriptors = zqtest::openDescriptorCount(::getpid());
        const std::size_t heap = zqtest::heapInUse();
        DiskRoom room;
        room.SetTotal(1, folder);
        // The next measure begins at the first turn.
        for (std::uintmax_t read = room.EntriesRead(); measured.turns.size() < 100000;) {
            const auto start = std::chrono::steady_clock::now();
            room.Fits(folder + "/probe", 0);
            measured.turns.push_back(std::chrono::steady_clock::now() - start);
            measured.descriptors =
                std::max(measured.descriptors, zqtest::openDescriptorCount(::getpid()) - descriptors);
            measured.heap = std::max(measured.heap, zqtest::heapInUse() - std::min(heap, zqtest::heapInUse()));
            if (room.EntriesRead() == read) break;
            read = room.EntriesRead();
        }
        measured.used = room.Used();
        return measured;
    };
    const std::string deep = _root + "/deep";
    const std::string flat = _root + "/flat";
    std::filesystem::create_directories(deep);
    std::filesystem::create_directories(flat);
    ASSERT_TRUE(zqtest::makeFolderChain(deep, kDepth));
    for (std::size_t file = 0; file < kDepth; ++file) std::ofstream(flat + "/f" + std::to_string(file));
    Measured flatOne = measure(flat);
    Measured deepOne = measure(deep);
    const auto ms = [](std::chrono::steady_clock::duration time) {
        return std::chrono::duration_cast<std::chrono::microseconds>(time).count() / 1000.0;
    };
    for (Measured* measured : {&flatOne, &deepOne}) {
        std::cout << (measured == &flatOne ? "flat: " : "deep: ") << measured->used / 4096 << " entries of 4 KiB in "
                  << measured->turns.size() << " turns of " << ms(measured->Median()) << " ms (median), "
                  << measured->descriptors << " descriptors and " << measured->heap / 1024 << " KiB more at most\n";
    }
    EXPECT_EQ(flatOne.used, (kDepth + 1) * 4 * kKiB);
    EXPECT_EQ(deepOne.used, (kDepth + 1) * 4 * kKiB) << "every folder of the chain counted";
    EXPECT_LE(deepOne.descriptors, flatOne.descriptors + 16);
    EXPECT_LE(deepOne.heap, flatOne.heap + 2 * kMiB);
    EXPECT_LE(ms(deepOne.Median()), 10 * ms(flatOne.Median()) + 20) << "milliseconds a turn took, by half the turns";
}

TEST_F(DiskRoomTest, AFloodOfEmptyFilesLeavesTheReserveOfFiles) {
    zqtest::Tmpfs few;
    ASSERT_EQ(few.Mount("few", "1m", 100), "");
    int made = 0;
    while (made < 200 && _room.Fits(few.Path() + "/f" + std::to_string(made), 0)) {
        zqtest::writeFile(few.Path() + "/f" + std::to_string(made), "");
        ++made;
    }
    EXPECT_GE(made, 50);
    EXPECT_LE(made, 75) << "a quarter of the files stays free";
    struct statvfs system {};
    ASSERT_EQ(::statvfs(few.Path().c_str(), &system), 0);
    EXPECT_GE(system.f_favail, 20u);
}

TEST_F(DiskRoomTest, TheLogsRoomIsFreeSpaceBeyondHalfTheReserveAndWhatIsHeld) {
    const std::uintmax_t halfReserve = Size(_root) / 8;
    const std::uintmax_t free = Available(_root);
    EXPECT_NEAR(static_cast<double>(_room.LogRoom(_root + "/log")), static_cast<double>(free - halfReserve), 64);
    std::optional<DiskRoom::Pledge> held = _room.Hold(_root + "/put", kMiB);
    ASSERT_TRUE(held.has_value());
    EXPECT_NEAR(static_cast<double>(_room.LogRoom(_root + "/log")), static_cast<double>(free - halfReserve - kMiB), 64);
    // Filled up to the reserve by peers, the disk still has room for the logs.
    DiskRoom::Pledge pledge = _room.Open(_root + "/fill");
    WriteCounted(pledge, _root + "/fill", 64 * kMiB);
    EXPECT_GT(_room.LogRoom(_root + "/log"), Size(_root) / 8 - 128 * kKiB);
}

/// A log writing into a tmpfs of 1 MiB, half of it the device's reserve: the log keeps a
/// quarter free.
class LogOnASmallDisk : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(_dir.Path().empty());
        ASSERT_EQ(_disk.Mount("disk", "1m"), "");
        WriteDaily(_log, _disk.Path());
    }
    /// Makes `log` write its daily file "device.<day>.log" into `directory`, every line, to
    /// no console.
    static void WriteDaily(TarvinoxLog& log, const std::string& directory) {
        log._consoleEcho = false;
        log._linesPerSecond = 0;
        log._preStart = false;
        log._directory = directory;
        log._prefix = "device";
        log._suffix = "log";
    }
    /// The lines of today's daily file and its older copy, oldest first.
    std::vector<std::string> Lines() const {
        std::string today;
        for (const auto& entry : std::filesystem::directory_iterator(_disk.Path())) {
            const std::string name = entry.path().filename().string();
            if (name.rfind("device.", 0) == 0 && name.rfind("device.2020", 0) != 0 && name.find(".log.1") == std::string::npos)
                today = entry.path().string();
        }
        std::vector<std::string> lines = zqtest::readLines(FileRotation::OlderName(today));
        for (const std::string& line : zqtest::readLines(today)) lines.push_back(line);
        return lines;
    }

    /// Whether today's file has an older copy.
    bool HasOlderCopy() const {
        for (const auto& entry : std::filesystem::directory_iterator(_disk.Path()))
            if (entry.path().filename().string().find(".log.1") != std::string::npos) return true;
        return false;
    }

    TestDirectory _dir;
    zqtest::Tmpfs _disk;
    sturmetest::DiskRuleGuard _rule{50, 0, std::string()};
    TarvinoxLog _log;
};

TEST_F(LogOnASmallDisk, AFloodLeavesHalfTheReserveAndTheNewestLinesEarlierDaysGoingFirst) {
    // An earlier day's file, and something else that takes a quarter of the disk.
    zqtest::writeFile(_disk.Path() + "/device.20200101.log", std::string(100 * kKiB, 'e'));
    zqtest::writeFile(_disk.Path() + "/other", std::string(256 * kKiB, 'o'));
    const std::uintmax_t floor = Size(_disk.Path()) / 4;
    for (int i = 0; i < 20000; ++i) {
        _log.Write("TQ0008I flood " + std::to_string(i) + std::string(100, '.'));
        ASSERT_GE(Available(_disk.Path()) + 4 * kKiB, floor) << i;
    }
    EXPECT_FALSE(zqtest::exists(_disk.Path() + "/device.20200101.log")) << "the earlier day went first";
    const std::vector<std::string> lines = Lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines.back().find("TQ0008I flood 19999."), std::string::npos) << lines.back();
    // The newest lines stay in order, and at least half of what the log could hold.
    std::uintmax_t bytes = 0;
    for (const std::string& line : lines) bytes += line.size() + 1;
    EXPECT_GT(bytes, 192 * kKiB);
}

TEST_F(LogOnASmallDisk, EarlierDaysGoBeforeTheDaysOwnOlderCopy) {
    const std::string earlier = _disk.Path() + "/device.20200101.log";
    zqtest::writeFile(earlier, std::string(300 * kKiB, 'e'));
    zqtest::writeFile(_disk.Path() + "/other", std::string(200 * kKiB, 'o'));
    bool earlierWent = false;
    for (int i = 0; i < 8000; ++i) {
        _log.Write("TQ0010I line " + std::to_string(i) + std::string(100, '.'));
        if (!zqtest::exists(earlier)) earlierWent = true;
        ASSERT_FALSE(HasOlderCopy() && !earlierWent) << "today's older copy came before the earlier day went, line " << i;
    }
    EXPECT_TRUE(earlierWent);
    const std::vector<std::string> lines = Lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines.back().find("TQ0010I line 7999."), std::string::npos) << lines.back();
}

TEST_F(LogOnASmallDisk, LinesWithNoRoomAreLeftOutAndCounted) {
    _log.Write("TQ0009I before");
    // Something else takes everything there is.
    _disk.Fill();
    for (int i = 0; i < 5; ++i) _log.Write("TQ0009I no room " + std::to_string(i));
    std::filesystem::remove(_disk.Path() + "/filler");
    _log.Write("TQ0009I after");
    const std::vector<std::string> lines = Lines();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_NE(lines[lines.size() - 2].find("TQ8003W Log lines left out for want of disk room (5)"), std::string::npos)
        << lines[lines.size() - 2];
    EXPECT_NE(lines.back().find("TQ0009I after"), std::string::npos);
    for (const std::string& line : lines) EXPECT_EQ(line.find("no room"), std::string::npos) << line;
}


TEST_F(LogOnASmallDisk, FilledByAnotherProgramTheLogKeepsEveryFileCountsWhatItLeftOutAndGoesOnInTheSameFile) {
    struct Case {
        const char* what;
        bool preStart;                      ///< the start-up file, else the daily file
        std::size_t copy;                   ///< bytes of the file's older copy; 0: none
        std::vector<std::size_t> earlier;   ///< bytes of each earlier day's file, oldest first
        bool keepsWriting;                  ///< the filler goes on taking what is freed
        std::size_t earlierLeft;            ///< the newest earlier days that stay
        unsigned int leftOut;               ///< of the five lines written without room
    };
    const std::size_t k = kKiB;
    const Case cases[] = {
        {"daily file, no copy", false, 0, {}, false, 0, 5},
        {"daily file, no copy, a filler that keeps writing", false, 0, {}, true, 0, 5},
        {"daily file and copy, earlier days too small to make room", false, 50 * k, {40 * k, 40 * k, 40 * k}, false, 3, 5},
        {"the same, a filler that keeps writing", false, 50 * k, {40 * k, 40 * k, 40 * k}, true, 3, 5},
        {"earlier days that make room: only as many as it takes", false, 0, {150 * k, 150 * k, 150 * k}, false, 1, 0},
        {"start-up file, no copy", true, 0, {}, false, 0, 5},
        {"start-up file and copy, a filler that keeps writing", true, 50 * k, {}, true, 0, 5},
    };
    for (const Case& c : cases) {
        for (const auto& entry : std::filesystem::directory_iterator(_disk.Path())) std::filesystem::remove(entry);
        ASSERT_EQ(::chdir(_disk.Path().c_str()), 0);
        TarvinoxLog log;
        WriteDaily(log, _disk.Path());
        log._preStart = c.preStart;
        const DailyLogs::Naming naming{log._directory, log._prefix, log._separator, log._suffix};
        std::vector<std::string> earlier;
        for (std::size_t n = 0; n < c.earlier.size(); ++n) {
            earlier.push_back(DailyLogs::FileName(naming, "2020010" + std::to_string(n + 1)));
            zqtest::writeFile(earlier.back(), std::string(c.earlier[n], 'e'));
        }
        const std::string file = c.preStart ? _disk.Path() + "/" + TarvinoxLog::kPreStartFileName
                                            : DailyLogs::FileName(naming, zqtest::utcDay());
        const std::string older = FileRotation::OlderName(file);
        // A hundred KiB of the log's own lines, and the copy of earlier ones.
        for (int i = 0; i < 1000; ++i) log.Write("TQ0011I before " + std::to_string(i) + std::string(80, '.'));
        if (c.copy > 0) zqtest::writeFile(older, std::string(c.copy, 'c'));
        const std::string kept = zqtest::readFile(file);
        ASSERT_GT(kept.size(), 100 * k) << c.what;

        zqtest::DiskFiller filler(_disk.Path() + "/filler", c.keepsWriting);
        for (int i = 0; i < 5; ++i) log.Write("TQ0011I no room " + std::to_string(i));
        filler.Stop();
        EXPECT_EQ(zqtest::readFile(file).substr(0, kept.size()), kept) << c.what;
        EXPECT_EQ(zqtest::exists(older), c.copy > 0) << c.what;
        if (c.copy > 0) { EXPECT_EQ(zqtest::readFile(older), std::string(c.copy, 'c')) << c.what; }
        for (std::size_t n = 0; n < earlier.size(); ++n)
            EXPECT_EQ(zqtest::exists(earlier[n]), n + c.earlierLeft >= earlier.size()) << c.what << ": " << earlier[n];

        // Room is back: the next line goes into the same file, after the count of those left out.
        log.Write("TQ0011I after");
        const std::vector<std::string> lines = zqtest::readLines(file);
        ASSERT_GE(lines.size(), 2u) << c.what;
        EXPECT_NE(lines.back().find("TQ0011I after"), std::string::npos) << c.what << ": " << lines.back();
        const std::string note = "TQ8003W Log lines left out for want of disk room (" + std::to_string(c.leftOut) + ")";
        std::size_t noRoom = 0;
        for (const std::string& line : lines) noRoom += line.find("TQ0011I no room") != std::string::npos ? 1 : 0;
        EXPECT_EQ(noRoom + c.leftOut, 5u) << c.what;
        if (c.leftOut > 0) { EXPECT_NE(lines[lines.size() - 2].find(note), std::string::npos) << c.what << ": " << lines[lines.size() - 2]; }
        EXPECT_EQ(zqtest::removedFilesHeld(::getpid()), std::vector<std::string>()) << c.what;
        ASSERT_EQ(::chdir(_dir.Path().c_str()), 0);
    }
}

TEST_F(LogOnASmallDisk, AClockSteppedBackAcrossMidnightKeepsTheFilesItWroteLast) {
    struct Case {
        const char* what;
        bool full;               ///< another program took the room, short of what today's files hold
        unsigned int days;       ///< earlier days kept
        std::uintmax_t total;    ///< bytes of all the daily files
    };
    const Case cases[] = {
        {"a disk another program filled", true, DailyLogs::kDefaultDays, DailyLogs::kDefaultBytes},
        {"no earlier day kept", false, 0, DailyLogs::kDefaultBytes},
        {"a total that today's files pass", false, DailyLogs::kDefaultDays, 16 * kKiB},
    };
    for (const Case& c : cases) {
        for (const auto& entry : std::filesystem::directory_iterator(_disk.Path())) std::filesystem::remove(entry);
        g_clockShift = 0;
        TarvinoxLog log;
        WriteDaily(log, _disk.Path());
        log._rotateBytes = 20 * kKiB;
        log._keepDays = c.days;
        log._keepBytes = c.total;
        const DailyLogs::Naming naming{log._directory, log._prefix, log._separator, log._suffix};
        // A day of long ago, which the totals remove as before.
        const std::string earlier = DailyLogs::FileName(naming, "20200101");
        zqtest::writeFile(earlier, std::string(kKiB, 'e'));
        const struct timespec longAgo[2] = {{1577880000, 0}, {1577880000, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, earlier.c_str(), longAgo, 0), 0);
        // Today's file and its older copy, with the newest lines.
        for (int i = 0; i < 300; ++i) log.Write("TQ0014I before the step " + std::to_string(i) + std::string(100, '.'));
        const std::string today = DailyLogs::FileName(naming, zqtest::utcDay());
        const std::string older = FileRotation::OlderName(today);
        ASSERT_TRUE(zqtest::exists(older)) << c.what;
        const std::string file = zqtest::readFile(today);
        const std::string copy = zqtest::readFile(older);

        const std::string other = _disk.Path() + "/other";
        if (c.full) {
            const std::intmax_t room = DiskRoom::Device().LogBalance(today);
            ASSERT_GT(room, 0) << c.what;
            zqtest::writeFile(other, std::string(static_cast<std::size_t>(room) + 8 * kKiB, 'o'));
            ASSERT_LT(DiskRoom::Device().LogBalance(today), 0) << c.what;
        }
        // A time server steps the clock back to an hour before midnight.
        const std::time_t now = std::time(nullptr);
        g_clockShift = -static_cast<long>(now % 86400) - 3600;
        for (int i = 0; i < 5; ++i) log.Write("TQ0014I after the step " + std::to_string(i));
        std::filesystem::remove(other);
        EXPECT_EQ(zqtest::readFile(today), file) << c.what;
        EXPECT_EQ(zqtest::readFile(older), copy) << c.what;
        if (!c.full) { EXPECT_FALSE(zqtest::exists(earlier)) << c.what; }

        // The clock reaches today again: the lines go on in today's file.
        g_clockShift = 0;
        log.Write("TQ0014I today again");
        const std::string again = zqtest::readFile(today);
        EXPECT_EQ(again.substr(0, file.size()), file) << c.what;
        EXPECT_NE(again.find("TQ0014I today again", file.size()), std::string::npos) << c.what;
        if (c.full) {
            EXPECT_NE(again.find("TQ8003W Log lines left out for want of disk room (5)", file.size()), std::string::npos)
                << c.what << ": " << again.substr(std::min(file.size(), again.size()));
        }
        EXPECT_EQ(zqtest::readFile(older), copy) << c.what;
    }
    g_clockShift = 0;
}

TEST_F(LogOnASmallDisk, WithNoFileLeftToMakeTheLinesOfARotationOrOfANewDayAreCounted) {
    for (const bool newDay : {false, true}) {
        const char* what = newDay ? "a new day" : "a rotation";
        zqtest::Tmpfs few;
        ASSERT_EQ(few.Mount(newDay ? "few-day" : "few-rotation", "1m", 16), "");
        g_clockShift = 0;
        TarvinoxLog log;
        WriteDaily(log, few.Path());
        log._rotateBytes = 2 * kKiB;
        log.Write("TQ0017I first");
        // Another program takes every file there is.
        std::vector<std::string> taken;
        for (int made = 0; made >= 0;) {
            const std::string name = few.Path() + "/taken-" + std::to_string(taken.size());
            made = ::open(name.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
            if (made >= 0) ::close(made), taken.push_back(name);
        }
        ASSERT_FALSE(taken.empty()) << what;
        if (newDay) g_clockShift = 86400;
        constexpr int kLines = 40;
        for (int i = 0; i < kLines; ++i) log.Write("TQ0017I no file " + std::to_string(i) + std::string(60, '.'));
        for (const std::string& name : taken) std::filesystem::remove(name);
        log.Write("TQ0017I after");
        const DailyLogs::Naming naming{log._directory, log._prefix, log._separator, log._suffix};
        const std::string file = DailyLogs::FileName(naming, zqtest::utcDay(std::time(nullptr) + g_clockShift));
        const std::vector<std::string> lines = zqtest::readLines(file);
        ASSERT_GE(lines.size(), 2u) << what;
        EXPECT_NE(lines.back().find("TQ0017I after"), std::string::npos) << what;
        const std::string note = "TQ8003W Log lines left out for want of disk room (";
        const std::size_t at = lines[lines.size() - 2].find(note);
        ASSERT_NE(at, std::string::npos) << what << ": " << lines[lines.size() - 2];
        // Every line is in a file or in the count.
        std::size_t written = 0;
        for (const std::string& name : {FileRotation::OlderName(file), file}) {
            for (const std::string& line : zqtest::readLines(name)) written += line.find("TQ0017I no file") != std::string::npos;
        }
        EXPECT_EQ(written + std::stoul(lines[lines.size() - 2].substr(at + note.size())), std::size_t{kLines}) << what;
        g_clockShift = 0;
    }
}

TEST_F(LogOnASmallDisk, TheFirstDatedLineTakesOfTheStartUpFileOnlyWhatTheRoomAllowsAndCountsTheRest) {
    // The start-up file in the current folder, on a disk of its own beside the daily files'.
    zqtest::Tmpfs start;
    ASSERT_EQ(start.Mount("start", "4m"), "");
    ASSERT_EQ(::chdir(start.Path().c_str()), 0);
    _log._preStart = true;
    constexpr int kLines = 2000;
    for (int i = 0; i < kLines; ++i) _log.Write("TQ0018I early " + std::to_string(i) + std::string(90, '.'));
    // Another program leaves the log room for about a third of them.
    const std::string today = DailyLogs::FileName({_log._directory, _log._prefix, _log._separator, _log._suffix},
                                                  zqtest::utcDay());
    const std::intmax_t room = DiskRoom::Device().LogBalance(today);
    ASSERT_GT(room, static_cast<std::intmax_t>(128 * kKiB));
    zqtest::writeFile(_disk.Path() + "/other", std::string(static_cast<std::size_t>(room) - 64 * kKiB, 'o'));
    const std::uintmax_t floor = Size(_disk.Path()) / 4;
    _log._preStart = false;
    _log.Write("TQ0018I dated");
    EXPECT_GE(Available(_disk.Path()) + 4 * kKiB, floor) << "the log left half the reserve free";
    EXPECT_FALSE(zqtest::exists(TarvinoxLog::kPreStartFileName));
    const std::vector<std::string> lines = zqtest::readLines(today);
    ASSERT_GE(lines.size(), 3u) << zqtest::readFile(today).substr(0, 2000);
    // The oldest lines, in order, then how many were left out, then the line.
    std::size_t merged = 0;
    while (merged < lines.size() && lines[merged].find("TQ0018I early " + std::to_string(merged) + ".") != std::string::npos)
        ++merged;
    EXPECT_GT(merged, 300u);
    ASSERT_EQ(lines.size(), merged + 2);
    const std::string note = "TQ8003W Log lines left out for want of disk room (";
    const std::size_t at = lines[merged].find(note);
    ASSERT_NE(at, std::string::npos) << lines[merged];
    EXPECT_EQ(std::stoul(lines[merged].substr(at + note.size())) + merged, std::size_t{kLines});
    EXPECT_NE(lines.back().find("TQ0018I dated"), std::string::npos);
    ASSERT_EQ(::chdir(_dir.Path().c_str()), 0);
}

TEST_F(LogOnASmallDisk, NearTheReserveALineReadsNoFolderHoweverManyFilesItHolds) {
    // Sixty thousand files put beside the logs, and the disk near the reserve: the log's room
    // is far under what its file may grow to.
    for (int i = 0; i < 60000; ++i) {
        const int made = ::open((_disk.Path() + "/put-" + std::to_string(i)).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        ASSERT_GE(made, 0) << i;
        ::close(made);
    }
    zqtest::writeFile(_disk.Path() + "/other", std::string(400 * kKiB, 'o'));
    ASSERT_LT(DiskRoom::Device().LogRoom(_disk.Path() + "/log"), 512 * kKiB);
    _log.Write("TQ0012I the day's file begins");
    const unsigned long before = g_folderReads;
    constexpr int kLines = 200;
    for (int i = 0; i < kLines; ++i) _log.Write("TQ0012I line " + std::to_string(i));
    const unsigned long reads = g_folderReads - before;
    std::cout << kLines << " lines beside 60000 files near the reserve: " << reads << " folder reads\n";
    EXPECT_EQ(reads, 0u);
    const std::vector<std::string> lines = Lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines.back().find("TQ0012I line 199"), std::string::npos) << lines.back();
}

}  // namespace
