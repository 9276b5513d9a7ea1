// The installed galvesk on a small file system of its own (a tmpfs of 96 MiB as its working
// directory): one peer storing presets under new names and putting files until it is
// refused leaves the disk's reserve free, or the working directory within its total, and
// galvesk still logging; every success recalls or reads back whole, every refusal is an
// error answer. Forty earlier days of daily logs are back within their totals after the
// start. On a tmpfs of 512 MiB, a disk setting refused leaves its default in force, and
// tollaver keeps galvesk's default total.
#include <gtest/gtest.h>

#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Base64.h"
#include "ChildProcess.h"
#include "DeviceWorkplace.h"
#include "InstalledDevice.h"
#include "LineClient.h"
#include "ProcessStatus.h"
#include "TarvinoxStatus.h"
#include "TestFiles.h"
#include "Tmpfs.h"

namespace {

using dispatchertest::LineClient;
using zqtest::ChildProcess;
using Clock = std::chrono::steady_clock;

const char* const kAddress = "127.0.0.1";
constexpr int kWaitMs = 30000;
constexpr std::chrono::seconds kAnswerWait{60};
constexpr std::uintmax_t kKiB = 1024;
constexpr std::uintmax_t kMiB = 1024 * kKiB;
/// Four values of this size make the model, and so each preset, about 2.8 MB.
constexpr std::size_t kValueBytes = 700 * 1000;
/// What each put file holds.
constexpr std::size_t kFileBytes = 2800 * 1000;
constexpr std::size_t kBlockBytes = 65536;

const char* const kFolder =
    R"("p":{".type":"obj","m":{".type":"param",".value":"0"},"v0":{".type":"param",".value":"0"},)"
    R"("v1":{".type":"param",".value":"0"},"v2":{".type":"param",".value":"0"},)"
    R"("v3":{".type":"param",".value":"0"}})";

std::string Answer(const char* word, const std::string& path, const std::string& arguments) {
    const std::string given = arguments.empty() ? "" : R"("arguments":")" + arguments + "\",";
    return "@exec {" + given + R"("command":")" + word + R"(","path":")" + path + "\"}";
}

std::string Base64(const std::string& bytes) {
    std::string text(4 * ((bytes.size() + 2) / 3), '\0');
    auto length = static_cast<unsigned int>(bytes.size());
    Base64Encode(reinterpret_cast<unsigned char*>(&text[0]), reinterpret_cast<const unsigned char*>(bytes.data()),
                 &length, 0);
    text.resize(length);
    return text;
}

struct Space {
    std::uintmax_t size = 0;
    std::uintmax_t available = 0;
};

Space SpaceOf(const std::string& path) {
    struct statvfs system {};
    if (::statvfs(path.c_str(), &system) != 0) return Space();
    return Space{static_cast<std::uintmax_t>(system.f_blocks) * system.f_frsize,
                 static_cast<std::uintmax_t>(system.f_bavail) * system.f_frsize};
}

/// Whether `name` is one of galvesk's log files: its daily files, its start-up file and
/// its value-change log, and their older copies.
bool IsLog(const std::string& name) {
    return name.rfind("Galvesk.", 0) == 0 || name.rfind("Tarvinox.log", 0) == 0 || name.rfind("Event.log", 0) == 0;
}

/// What the files under `folder` take on its disk: the logs', or all but the logs'.
std::uintmax_t Taken(const std::string& folder, bool logs) {
    const std::optional<std::uintmax_t> bytes =
        zqtest::bytesBelow(folder, [logs](const std::string& name) { return IsLog(name) == logs; });
    EXPECT_TRUE(bytes) << folder << " could not be weighed";
    return bytes.value_or(0);
}

/// The names of galvesk's daily files in `folder` and their older copies, sorted.
std::vector<std::string> DailyFiles(const std::string& folder) {
    std::vector<std::string> names;
    for (const std::string& name : zqtest::folderNames(folder))
        if (name.rfind("Galvesk.", 0) == 0) names.push_back(name);
    return names;
}

/// The newest daily file in `folder` (not an older copy); empty when there is none.
std::string Today(const std::string& folder) {
    std::string today;
    for (const std::string& name : DailyFiles(folder))
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".log") == 0) today = name;
    return today;
}

/// galvesk in a working directory that is a tmpfs of 96 MiB.
class GalveskDiskBounds : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(_disk.Mount("disk", _size), "");
        ASSERT_EQ(::chdir(_disk.Path().c_str()), 0);
        std::filesystem::create_directories("Device/Presets");
        std::filesystem::create_directories("Device/Event");
    }
    void TearDown() override {
        if (_device) {
            EXPECT_TRUE(_device->stop()) << "galvesk ended before it was stopped\n" << _device->errors().substr(0, 4000);
            EXPECT_EQ(_device->errors().find("Sanitizer"), std::string::npos) << _device->errors().substr(0, 4000);
        }
        for (const char* name : {"Galvesk_DiskReserve", "Galvesk_DiskTotal", "Galvesk_LogDays", "Galvesk_LogTotal"})
            unsetenv(name);
        ASSERT_EQ(::chdir(_workplaceFolder.c_str()), 0);
    }

    bool Start(const zqtest::Device& device = zqtest::kGalvesk) {
        _device = zqtest::launchDevice(device, kFolder, kAddress);
        const bool up = _device->waitForOutput(device.started, 1, kWaitMs);
        EXPECT_TRUE(up) << _device->output().substr(0, 4000) << _device->errors().substr(0, 4000);
        return up;
    }

    /// Sends `line` and reads its answer, waiting as long as a large store or recall takes.
    static std::string Ask(LineClient& client, const std::string& line) {
        std::string answer;
        if (!client.Send(line + "\n") || !client.ReadLine(answer, kAnswerWait)) return "<no answer>";
        return answer;
    }

    /// Puts `bytes` as the file `path`: the empty text when galvesk took it whole, else the
    /// error answer that refused it.
    static std::string Put(LineClient& client, const std::string& path, const std::string& bytes) {
        const std::string begun =
            Ask(client, R"(putfile {"State":"Begin","path":")" + path + R"(","length":")" +
                            std::to_string(bytes.size()) + R"(","blocksize":")" + std::to_string(kBlockBytes) + "\"}");
        if (begun != R"(@putfile {"blocksize":")" + std::to_string(kBlockBytes) + "\"}") return begun;
        std::size_t sent = 0;
        unsigned int number = 0;
        for (std::size_t at = 0; at < bytes.size(); at += kBlockBytes) {
            const std::string data = Base64(bytes.substr(at, kBlockBytes));
            sent += data.size();
            const std::string block = std::to_string(++number);
            const std::string answer =
                Ask(client, R"(block {"blockno":")" + block + R"(","data":")" + data + "\"}");
            if (answer != R"(@block {"blockno":")" + block + "\"}") return answer;
        }
        const std::string ended =
            Ask(client, R"(putfile {"State":"End","length":")" + std::to_string(sent) + "\"}");
        return ended == R"(@putfile {"ip":"127.0.0.1"})" ? std::string() : ended;
    }

    /// One peer stores presets under new names and puts files, one of each in turn, until
    /// galvesk refuses both; every refusal is an error answer. Then each success recalls
    /// or reads back whole, and galvesk still logs.
    void FillUntilRefused() {
        LineClient client(kAddress, zqtest::kGalvesk.port);
        for (int i = 0; i < 4; ++i) {
            const std::string value(kValueBytes, static_cast<char>('a' + i));
            ASSERT_EQ(Ask(client, R"(set {"path":"/p/v)" + std::to_string(i) + R"(","value":")" + value + "\"}")
                          .rfind("@set", 0),
                      0u);
        }
        std::vector<int> stored;
        std::vector<int> put;
        bool storing = true;
        bool putting = true;
        const Clock::time_point start = Clock::now();
        for (int i = 0; (storing || putting) && i < 100; ++i) {
            if (storing) {
                ASSERT_EQ(Ask(client, R"(set {"path":"/p/m","value":")" + std::to_string(i) + "\"}").rfind("@set", 0),
                          0u);
                const std::string name = "s" + std::to_string(i);
                const std::string answer = Ask(client, R"(store {"path":")" + name + "\"}");
                if (answer == Answer("store", name, "")) {
                    stored.push_back(i);
                } else {
                    EXPECT_EQ(answer, Answer("store", name, "ERROR: Not enough disk space!! "));
                    storing = false;
                }
            }
            if (putting) {
                const std::string refusal = Put(client, "f" + std::to_string(i), std::string(kFileBytes, 'A' + i % 26));
                if (refusal.empty()) {
                    put.push_back(i);
                } else {
                    EXPECT_EQ(refusal, R"(@putfile {"error":"Not enough disk space."})");
                    putting = false;
                }
            }
        }
        const auto filled = std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - start).count();
        std::cout << stored.size() << " presets stored and " << put.size() << " files put in " << filled << " s\n";
        EXPECT_FALSE(storing);
        EXPECT_FALSE(putting);
        EXPECT_FALSE(stored.empty());
        EXPECT_FALSE(put.empty());
        for (int i : put) EXPECT_EQ(zqtest::readFile("f" + std::to_string(i)), std::string(kFileBytes, 'A' + i % 26));
        for (int i : stored) {
            const std::string name = "s" + std::to_string(i);
            ASSERT_EQ(Ask(client, R"(recall {"path":")" + name + "\"}"), Answer("recall", name, "Recall Success"));
            EXPECT_NE(Ask(client, R"(get {"path":"/p/m"})").find("\"" + std::to_string(i) + "\""), std::string::npos)
                << name;
        }
        EXPECT_NE(Ask(client, R"(get {"path":"/p/v3"})").find(std::string(kValueBytes, 'd')), std::string::npos);
        // The device still logs: a failure after the fill reaches today's file.
        const std::string daily = Today(".");
        Ask(client, R"(set {"path":"/p/missing","value":"after the fill"})");
        bool logged = false;
        for (const Clock::time_point deadline = Clock::now() + std::chrono::seconds(30);
             !logged && Clock::now() < deadline; std::this_thread::sleep_for(std::chrono::milliseconds(100))) {
            logged = !daily.empty() && zqtest::readFile(daily).find("/p/missing") != std::string::npos;
        }
        EXPECT_TRUE(logged) << daily;
    }

    const char* _size = "96m";  ///< of the tmpfs
    zqtest::DeviceWorkplace _workplace;
    std::string _workplaceFolder = std::filesystem::current_path().string();
    zqtest::Tmpfs _disk;
    std::unique_ptr<ChildProcess> _device;
};

TEST_F(GalveskDiskBounds, APeerFillingTheDiskLeavesItsReserveFreeAndGalveskLogging) {
    ASSERT_TRUE(Start());
    FillUntilRefused();
    const Space space = SpaceOf(".");
    const std::uintmax_t logs = Taken(".", true);
    std::cout << "left " << space.available / kKiB << " KiB free of " << space.size / kKiB << " KiB; the logs take "
              << logs / kKiB << " KiB\n";
    // What the peer made galvesk write left the reserve (a tenth of the disk) free; the logs
    // may take half of it.
    EXPECT_GE(space.available + logs + 64 * kKiB, space.size / 10);
    EXPECT_GE(space.available, space.size / 20);
    EXPECT_LT(space.available, space.size / 10 + 6 * kMiB) << "the peer had the rest";
}

TEST_F(GalveskDiskBounds, APeerFillingTheWorkingDirectoryStopsAtItsTotal) {
    setenv("Galvesk_DiskTotal", "24", 1);
    ASSERT_TRUE(Start());
    FillUntilRefused();
    const std::uintmax_t files = Taken(".", false);
    const std::uintmax_t logs = Taken(".", true);
    std::cout << "the working directory holds " << files / kKiB << " KiB besides " << logs / kKiB
              << " KiB of logs\n";
    EXPECT_LE(files + logs, 24 * kMiB + 256 * kKiB);
    EXPECT_GT(files + logs, 24 * kMiB - 6 * kMiB) << "the peer had the rest";
    EXPECT_GT(SpaceOf(".").available, 48 * kMiB) << "the disk itself had room";
}

TEST_F(GalveskDiskBounds, ARoomAnnouncedIsNotHeldFromOthersAndALiarStopsAtTheReserve) {
    ASSERT_TRUE(Start());
    const Space empty = SpaceOf(".");
    const std::uintmax_t room = empty.available - empty.size / 10;
    // A put that announces nearly all the room, and sends nothing: what it may write some
    // day is not held from others meanwhile.
    auto holder = std::make_unique<LineClient>(kAddress, zqtest::kGalvesk.port);
    EXPECT_EQ(Ask(*holder, R"(putfile {"State":"Begin","path":"held","length":")" + std::to_string(room - 2 * kMiB) +
                               R"(","blocksize":"65536"})"),
              R"(@putfile {"blocksize":"65536"})");
    LineClient client(kAddress, zqtest::kGalvesk.port);
    EXPECT_EQ(Put(client, "small", std::string(kMiB, 's')), "");
    EXPECT_EQ(Put(client, "large", std::string(kFileBytes, 'l')), "");
    EXPECT_EQ(Ask(client, R"(store {"path":"s"})"), Answer("store", "s", ""));
    holder.reset();
    // A put that announces one block and sends on is stopped where the reserve begins.
    const Space before = SpaceOf(".");
    ASSERT_EQ(Ask(client, R"(putfile {"State":"Begin","path":"liar","length":"65536","blocksize":"65536"})"),
              R"(@putfile {"blocksize":"65536"})");
    const std::string data = Base64(std::string(kBlockBytes, 'x'));
    std::string answer;
    unsigned int number = 0;
    do {
        const std::string block = std::to_string(++number);
        answer = Ask(client, R"(block {"blockno":")" + block + R"(","data":")" + data + "\"}");
    } while (answer == R"(@block {"blockno":")" + std::to_string(number) + "\"}" && number < 4000);
    EXPECT_EQ(answer, R"(@block {"blockno":")" + std::to_string(number) + R"(","error":"Cannot write to local file."})");
    const Space full = SpaceOf(".");
    const std::uintmax_t wrote = std::uintmax_t{number - 1} * kBlockBytes;
    const std::uintmax_t left = before.available - std::min(before.available, wrote);
    std::cout << "the liar wrote " << number - 1 << " blocks, leaving " << left / kKiB << " KiB free; "
              << full.available / kKiB << " KiB free once it ended\n";
    EXPECT_GE(full.available + Taken(".", true), full.size / 10);
    EXPECT_LT(left, full.size / 10 + 4 * kMiB);
    // Ended short of whole, what it wrote is gone.
    EXPECT_GE(full.available + 4 * kMiB, before.available);
    EXPECT_NE(Ask(client, R"(putfile {"State":"End"})").find("error"), std::string::npos);
}

TEST_F(GalveskDiskBounds, FortyEarlierDaysOfLogsAreBackWithinTheirTotalsAfterTheStart) {
    struct Case {
        bool copies;        ///< each day with an older copy of the same size
        const char* days;   ///< Galvesk_LogDays; null for the default (7)
        const char* total;  ///< Galvesk_LogTotal in MiB; null for the default (64)
        std::size_t kept;   ///< earlier days left
    };
    const Case cases[] = {
        {false, nullptr, nullptr, 7},  // 56 MiB and today's file: by the number of days
        {true, "30", "40", 2},         // 16 MiB a day: by the total
    };
    for (const Case& c : cases) {
        // Forty days of January and February 2020, each 8 MiB (held sparse): 320 MiB of logs,
        // or 640 with the copies, on a disk of 96 MiB.
        for (int day = 1; day <= 40; ++day) {
            const std::string date = day <= 31 ? "202001" + std::string(day < 10 ? "0" : "") + std::to_string(day)
                                               : "2020020" + std::to_string(day - 31);
            std::vector<std::string> files = {"Galvesk." + date + ".log"};
            if (c.copies) files.push_back(files.front() + ".1");
            for (const std::string& name : files) {
                zqtest::writeFile(name, "");
                std::filesystem::resize_file(name, 8 * kMiB);
            }
        }
        if (c.days != nullptr) setenv("Galvesk_LogDays", c.days, 1);
        if (c.total != nullptr) setenv("Galvesk_LogTotal", c.total, 1);
        ASSERT_TRUE(Start());
        // The first line of the day, on the console, goes to today's file once the earlier
        // days are pruned.
        const std::size_t perDay = c.copies ? 2 : 1;
        std::vector<std::string> names = DailyFiles(".");
        for (const Clock::time_point deadline = Clock::now() + std::chrono::seconds(30);
             Clock::now() < deadline && names.size() != perDay * c.kept + 1;
             std::this_thread::sleep_for(std::chrono::milliseconds(50))) {
            names = DailyFiles(".");
        }
        ASSERT_EQ(names.size(), perDay * c.kept + 1) << c.kept;
        // The newest earlier days stay, with today's file.
        EXPECT_EQ(names[perDay * (c.kept - 1)], "Galvesk.20200209.log") << c.kept;
        EXPECT_EQ(names.back(), Today("."));
        EXPECT_GT(names.back(), "Galvesk.20200209.log.1");
        std::uintmax_t bytes = 0;
        for (const std::string& name : names) bytes += std::filesystem::file_size(name);
        EXPECT_LE(bytes, (c.total != nullptr ? std::strtoul(c.total, nullptr, 10) : 64) * kMiB) << c.kept;
        EXPECT_TRUE(_device->stop());
        _device.reset();
        for (const std::string& name : DailyFiles(".")) std::filesystem::remove(name);
    }
}

TEST_F(GalveskDiskBounds, AFolderTreeOfAnyDepthCostsWhatAFlatFolderOfAsManyEntriesCosts) {
    // A local program makes a chain of 5,000 nested folders in the working directory. Beside
    // it and beside a flat folder of as many files, galvesk starts within 1 GiB (of address
    // space, or, built with the address sanitizer, whose shadow takes terabytes of it, of
    // resident memory); it holds about the memory and the descriptors beside the chain that
    // it holds beside the flat folder, started and after a put, and another client's gets
    // wait about as long while a peer puts files (each put measures the working directory a
    // turn at a time).
    struct Cost {
        long peakKiB = 0;
        std::size_t started = 0;   ///< descriptors once started
        std::size_t afterPut = 0;  ///< and after a putfile of 100 bytes
        double longestWaitMs = 0;  ///< of another client's gets while a peer puts files
    };
    const auto run = [this](const std::string& tree) {
        Cost cost;
        std::vector<std::string> wrapper;
#ifdef ZQ_TEST_ADDRESS_SANITIZER
        const char* const options = std::getenv("ASAN_OPTIONS");
        const std::string before = options != nullptr ? options : "";
        setenv("ASAN_OPTIONS", (before + ":hard_rss_limit_mb=1024").c_str(), 1);
#else
        wrapper = {"/usr/bin/prlimit", "--as=1073741824", "--"};
#endif
        _device = zqtest::launchDevice(zqtest::kGalvesk, kFolder, kAddress, wrapper);
#ifdef ZQ_TEST_ADDRESS_SANITIZER
        setenv("ASAN_OPTIONS", before.c_str(), 1);
#endif
        const bool up = _device->waitForOutput(zqtest::kGalvesk.started, 1, kWaitMs);
        EXPECT_TRUE(up) << tree << ": " << _device->errors().substr(0, 4000);
        if (!up) return cost;
        cost.started = zqtest::openDescriptorCount(_device->pid());
        LineClient putter(kAddress, zqtest::kGalvesk.port);
        EXPECT_EQ(Put(putter, "small", std::string(100, 's')), "") << tree;
        cost.afterPut = zqtest::openDescriptorCount(_device->pid());
        std::atomic<bool> putting{true};
        std::thread peer([&] {
            for (const Clock::time_point end = Clock::now() + std::chrono::seconds(4); Clock::now() < end;)
                EXPECT_EQ(Put(putter, "large", std::string(4 * kMiB, 'l')), "") << tree;
            putting = false;
        });
        LineClient other(kAddress, zqtest::kGalvesk.port);
        while (putting) {
            const Clock::time_point asked = Clock::now();
            EXPECT_EQ(Ask(other, R"(get {"path":"/p/m"})").rfind("@get ", 0), 0u) << tree;
            const std::chrono::duration<double, std::milli> waited = Clock::now() - asked;
            cost.longestWaitMs = std::max(cost.longestWaitMs, waited.count());
        }
        peer.join();
        cost.peakKiB = zqtest::peakResidentKiB(_device->pid());
        EXPECT_TRUE(_device->stop()) << tree;
        EXPECT_EQ(_device->errors().find("Sanitizer"), std::string::npos) << _device->errors().substr(0, 4000);
        _device.reset();
        std::cout << tree << ": " << cost.peakKiB / 1024 << " MiB resident at most, " << cost.started
                  << " descriptors started, " << cost.afterPut << " after a put; another client waited "
                  << cost.longestWaitMs << " ms at most\n";
        return cost;
    };
    constexpr std::size_t kEntries = 5000;
    std::filesystem::create_directory("flat");
    for (std::size_t file = 0; file < kEntries; ++file) std::ofstream("flat/f" + std::to_string(file));
    const Cost flat = run("flat");
    std::filesystem::remove_all("flat");
    std::filesystem::create_directory("deep");
    ASSERT_TRUE(zqtest::makeFolderChain("deep", kEntries));
    const Cost deep = run("deep");
    EXPECT_LE(deep.peakKiB, flat.peakKiB + 32 * 1024);
    EXPECT_LE(deep.started, flat.started + 20);
    EXPECT_LE(deep.afterPut, flat.afterPut + 20);
    EXPECT_LE(deep.longestWaitMs, 3 * flat.longestWaitMs + 250);
}

/// A device in a working directory that is a tmpfs of 512 MiB: its reserve (51.2 MiB) and
/// its default total (256 MiB) bound different lengths.
class DiskSettingsInForce : public GalveskDiskBounds {
protected:
    DiskSettingsInForce() { _size = "512m"; }

    /// The answer to a putfile's Begin announcing `mebibytes`; the connection's close ends it.
    static std::string Begin(LineClient& client, std::uintmax_t mebibytes) {
        return Ask(client, R"(putfile {"State":"Begin","path":"big","length":")" + std::to_string(mebibytes * kMiB) +
                               R"(","blocksize":"65536"})");
    }
};

TEST_F(DiskSettingsInForce, ARefusedDiskSettingLeavesTheDefaultInForceAndTollaverKeepsTheTotal) {
    struct Case {
        const zqtest::Device* device;
        const char* reserve;         ///< Galvesk_DiskReserve; null for none
        const char* total;           ///< Galvesk_DiskTotal; null for none
        const char* file;            ///< what Galvesk.conf holds; null for no file
        bool refused;                ///< a setting is refused ("TQD030E")
        std::uintmax_t refusedMiB;   ///< a putfile of this length is refused at its Begin
        std::uintmax_t acceptedMiB;  ///< one of this length is begun
    };
    // The default total (256 MiB) refuses 300 and takes 200; the default reserve, with a
    // total of 1 GiB, refuses 480 and takes 400.
    std::vector<Case> cases = {
        {&zqtest::kGalvesk, nullptr, nullptr, nullptr, false, 300, 200},
        {&zqtest::kGalvesk, "0", "1024", nullptr, true, 480, 400},
        {&zqtest::kGalvesk, "", "1024", nullptr, true, 480, 400},
        {&zqtest::kGalvesk, "51", "1024", nullptr, true, 480, 400},
        {&zqtest::kGalvesk, nullptr, nullptr, "disk-reserve=0\ndisk-total=none\n", true, 300, 200},
        {&zqtest::kGalvesk, nullptr, nullptr, "disk-reserve=0\ndisk-total=1024\n", true, 480, 400},
        {&zqtest::kTollaver, nullptr, nullptr, nullptr, false, 300, 200},
    };
    for (const char* total : {"0", "", "-1", "0x100", "256MiB", " 256", "99999999999", "1048577"})
        cases.push_back(Case{&zqtest::kGalvesk, nullptr, total, nullptr, true, 300, 200});
    for (const Case& c : cases) {
        const std::string what = std::string(c.device->name) + " reserve=" + (c.reserve ? c.reserve : "-") +
                                 " total=" + (c.total ? c.total : "-") + " file=" + (c.file ? c.file : "-");
        if (c.reserve != nullptr) setenv("Galvesk_DiskReserve", c.reserve, 1);
        if (c.total != nullptr) setenv("Galvesk_DiskTotal", c.total, 1);
        if (c.file != nullptr) zqtest::writeFile("Galvesk.conf", c.file);
        ASSERT_TRUE(Start(*c.device)) << what;
        if (c.refused) { EXPECT_TRUE(_device->waitForOutput("TQD030E disk-", 1, kWaitMs)) << what; }
        {
            LineClient client(kAddress, c.device->port);
            EXPECT_EQ(Begin(client, c.refusedMiB), R"(@putfile {"error":"Not enough disk space."})") << what;
            EXPECT_EQ(Begin(client, c.acceptedMiB), R"(@putfile {"blocksize":"65536"})") << what;
        }
        EXPECT_TRUE(_device->stop()) << what;
        EXPECT_EQ(_device->errors().find("Sanitizer"), std::string::npos) << what << _device->errors().substr(0, 4000);
        _device.reset();
        unsetenv("Galvesk_DiskReserve");
        unsetenv("Galvesk_DiskTotal");
        std::filesystem::remove("Galvesk.conf");
        std::filesystem::remove("big");
    }
}

}  // namespace
