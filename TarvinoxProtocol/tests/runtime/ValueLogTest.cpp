// The value-change log file: each line is in the file as soon as it is appended, the file
// is held open only until the event loop's turn ends, one removed meanwhile is made again,
// and one that did not open is tried again in the next turn. Only a regular file is
// opened, and every line that reaches no file is counted.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <boost/asio/io_context.hpp>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "LinkSwapper.h"
#include "TempDir.h"
#include "TestDirectory.h"
#include "TestFiles.h"
#include "ValueLog.h"
#include "Watchdog.h"

namespace {

using Tarvinox::ValueLog;

std::string ValueLogReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

/// How many of this process's descriptors name `path`.
int OpenCount(const std::string& path) {
    const std::filesystem::path wanted = std::filesystem::absolute(path);
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        if (std::filesystem::read_symlink(entry.path(), error) == wanted) ++count;
    }
    return count;
}

class ValueLogTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(directory.Path().empty()); }

    /// Appends `line` as the runtime does: only when the file is ready.
    static bool Add(ValueLog& log, const std::string& line) {
        if (!log.Ready()) return false;
        log.Append(line);
        return true;
    }

    sturmetest::TestDirectory directory;
    boost::asio::io_context loop;
};

TEST_F(ValueLogTest, EachLineIsInTheFileAtOnceAndTheEndOfTheTurnClosesIt) {
    ValueLog log(&loop);
    log.SetPath("values.log");
    ASSERT_TRUE(Add(log, "one\n"));
    EXPECT_EQ(ValueLogReadAll("values.log"), "one\n");
    ASSERT_TRUE(Add(log, "two\n"));
    EXPECT_EQ(ValueLogReadAll("values.log"), "one\ntwo\n");
    EXPECT_EQ(OpenCount("values.log"), 1);
    loop.poll();
    EXPECT_EQ(OpenCount("values.log"), 0);
    // The next turn opens it again and appends.
    ASSERT_TRUE(Add(log, "three\n"));
    EXPECT_EQ(ValueLogReadAll("values.log"), "one\ntwo\nthree\n");
    loop.restart();
    loop.poll();
    EXPECT_EQ(OpenCount("values.log"), 0);
}

TEST_F(ValueLogTest, TheFileIsCreatedAsAnAppendModeStreamCreatesIt) {
    std::ofstream("stream.log", std::ios::app | std::ios::binary) << "x";
    ValueLog log(&loop);
    log.SetPath("values.log");
    ASSERT_TRUE(Add(log, "x"));
    struct stat byStream {};
    struct stat byLog {};
    ASSERT_EQ(::stat("stream.log", &byStream), 0);
    ASSERT_EQ(::stat("values.log", &byLog), 0);
    EXPECT_EQ(byLog.st_mode, byStream.st_mode);
}

TEST_F(ValueLogTest, AFileRemovedDuringTheTurnIsMadeAgainForTheNextLine) {
    ValueLog log(&loop);
    log.SetPath("values.log");
    ASSERT_TRUE(Add(log, "one\n"));
    ASSERT_TRUE(std::filesystem::remove("values.log"));
    ASSERT_TRUE(Add(log, "two\n"));
    EXPECT_EQ(ValueLogReadAll("values.log"), "two\n");
    // Replaced by another file of that name: the lines go to the new one.
    std::ofstream("new.log") << "new\n";
    std::filesystem::rename("new.log", "values.log");
    ASSERT_TRUE(Add(log, "three\n"));
    EXPECT_EQ(ValueLogReadAll("values.log"), "new\nthree\n");
}

TEST_F(ValueLogTest, AFileThatDidNotOpenIsTriedAgainInTheNextTurn) {
    ValueLog log(&loop);
    log.SetPath("missing/values.log");
    EXPECT_FALSE(Add(log, "lost\n"));
    ASSERT_TRUE(std::filesystem::create_directory("missing"));
    loop.poll();
    ASSERT_TRUE(Add(log, "one\n"));
    EXPECT_EQ(ValueLogReadAll("missing/values.log"), "one\n");
}

TEST_F(ValueLogTest, WithoutALoopEveryLineOpensAndClosesTheFile) {
    ValueLog log(nullptr);
    log.SetPath("missing/values.log");
    EXPECT_FALSE(Add(log, "lost\n"));
    ASSERT_TRUE(std::filesystem::create_directory("missing"));
    ASSERT_TRUE(Add(log, "one\n"));
    EXPECT_EQ(ValueLogReadAll("missing/values.log"), "one\n");
    EXPECT_EQ(OpenCount("missing/values.log"), 0);
}

TEST_F(ValueLogTest, AnEmptyPathWritesNothingAndANewPathClosesTheOldFile) {
    ValueLog log(&loop);
    EXPECT_FALSE(log.Ready());
    log.SetPath("first.log");
    ASSERT_TRUE(Add(log, "one\n"));
    log.SetPath("second.log");
    EXPECT_EQ(OpenCount("first.log"), 0);
    ASSERT_TRUE(Add(log, "two\n"));
    EXPECT_EQ(ValueLogReadAll("first.log"), "one\n");
    EXPECT_EQ(ValueLogReadAll("second.log"), "two\n");
    log.SetPath("");
    EXPECT_FALSE(log.Ready());
    EXPECT_EQ(OpenCount("second.log"), 0);
}

TEST_F(ValueLogTest, ThreeHundredChangesOfAMegabyteLeaveItBoundedWithTheLastChangeNewest) {
    ValueLog log(&loop);
    log.SetPath("values.log");
    const std::string value(1024 * 1024, 'v');
    std::uintmax_t largest = 0;
    for (int i = 0; i < 300; ++i) {
        ASSERT_TRUE(Add(log, "\"" + std::to_string(i) + "\",\"/p/p0\",\"Default\",\"" + value + "\"\n"));
        // Some changes come in one turn, some in turns of their own.
        if (i % 7 == 0) loop.poll();
        largest = std::max(largest, std::filesystem::file_size("values.log") +
                                        (std::filesystem::exists("values.log.1") ? std::filesystem::file_size("values.log.1") : 0));
    }
    std::cout << "300 changes of a MiB: the file and its older copy held " << largest << " bytes at most\n";
    // Within tens of megabytes, however many changes come.
    EXPECT_LE(largest, 20u * 1024 * 1024);
    const std::string newest = ValueLogReadAll("values.log");
    ASSERT_GT(newest.size(), value.size());
    EXPECT_EQ(newest.substr(newest.rfind("\n", newest.size() - 2) + 1, 6), "\"299\",");
    EXPECT_EQ(newest.substr(0, 1), "\"") << "whole lines only";
    const std::string older = ValueLogReadAll("values.log.1");
    EXPECT_EQ(older.substr(older.size() - 2), "\"\n");
}

TEST_F(ValueLogTest, EveryLineLeftOutIsCountedAndToldWithTheNextOneWritten) {
    // Its folder removed, then a FIFO, then a link in place of the file: nothing is opened
    // (a FIFO would hold the caller) and nothing is written through the link.
    struct Case {
        const char* what;
        void (*block)();
    };
    const Case cases[] = {
        {"its folder removed", [] { std::filesystem::remove_all("event"); }},
        {"a FIFO in its place", [] {
             std::filesystem::remove("event/values.log");
             ASSERT_EQ(::mkfifo("event/values.log", 0600), 0);
         }},
        {"a link in its place", [] {
             std::filesystem::remove("event/values.log");
             std::filesystem::create_symlink("../elsewhere", "event/values.log");
         }},
    };
    for (const Case& c : cases) {
        for (bool withLoop : {true, false}) {
            std::filesystem::remove_all("event");
            std::filesystem::create_directory("event");
            std::ofstream("elsewhere") << "kept\n";
            ValueLog log(withLoop ? &loop : nullptr);
            log.SetPath("event/values.log");
            EXPECT_TRUE(log.Append("one\n").Texts().empty()) << c.what;
            loop.restart();
            loop.poll();
            c.block();
            {
                sturmetest::Watchdog watchdog;
                for (int i = 0; i < 3; ++i) EXPECT_TRUE(log.Append("lost\n").Texts().empty()) << c.what;
            }
            loop.restart();
            loop.poll();
            EXPECT_EQ(ValueLogReadAll("elsewhere"), "kept\n") << c.what;
            std::filesystem::remove_all("event");
            std::filesystem::create_directory("event");
            const std::vector<std::string> told = log.Append("two\n").Texts(", of \"event/values.log\"");
            EXPECT_EQ(told, std::vector<std::string>{
                                "TQ8003W Log lines left out, their file could not be opened (3, of \"event/values.log\")"})
                << c.what;
            EXPECT_EQ(ValueLogReadAll("event/values.log"), "two\n") << c.what;
            EXPECT_TRUE(log.Append("three\n").Texts().empty()) << c.what << ": told once";
            loop.restart();
            loop.poll();
        }
    }
}

TEST_F(ValueLogTest, TheEndOfATurnAfterTheLogIsGoneDoesNoHarm) {
    {
        ValueLog log(&loop);
        log.SetPath("values.log");
        ASSERT_TRUE(Add(log, "one\n"));
    }
    EXPECT_EQ(OpenCount("values.log"), 0);
    loop.poll();
    EXPECT_EQ(ValueLogReadAll("values.log"), "one\n");
}

TEST_F(ValueLogTest, WhatAnotherProgramSwapsForALinkTakesNoLineOrRotationOutside) {
    // Another program swaps in a link: at the file's name (or its older copy's, for a
    // rotation), for its folder's folder once the log opened it, or, again and again, for
    // its folder; or it removes its folder and puts a link to a folder outside the working
    // directory in its place. Nothing outside is written or renamed, and the lines go on
    // into the folder the log opened, or the one made again at its place; whether the log's
    // path lies inside the working directory or is the operator's (absolute).
    using Swap = sturmetest::LogFolderSwap;
    for (const Swap swap : {Swap::kLinkAtAName, Swap::kLogFolderForALink, Swap::kFolderUnderItInALoop,
                            Swap::kRemovedFolderForALink}) {
        for (int variant = 0; variant < 4; ++variant) {
            const bool rotate = variant % 2 == 1;
            const bool absolute = variant >= 2;
            const std::string what = "swap " + std::to_string(static_cast<int>(swap)) + (rotate ? ", rotate" : "") +
                                     (absolute ? ", absolute path" : "");
            sturmetest::TestDirectory dir;
            zqtest::TempDir away;
            std::filesystem::create_directories("logs/sub");
            std::filesystem::create_directories("outside/sub");
            std::filesystem::create_directories(away / "sub");
            for (const char* name : {"values.log", "values.log.1"}) {
                zqtest::writeFile(std::string("outside/sub/") + name, "outside\n");
                zqtest::writeFile(away / "sub" + "/" + name, "outside\n");
            }
            const std::vector<std::string> outside = zqtest::treeListing("outside");
            const std::vector<std::string> awayListing = zqtest::treeListing(away.path());
            ValueLog log(nullptr, rotate ? 50 : FileRotation::kDefaultBytes);
            log.SetPath(absolute ? std::filesystem::absolute("logs/sub/values.log").string() : "logs/sub/values.log");
            ASSERT_TRUE(Add(log, "line 0\n")) << what;
            int step = 0;
            const auto run = [&] { Add(log, "line " + std::to_string(++step) + "\n"); };
            const std::string held =
                sturmetest::SwapWhileLogging(swap, rotate ? "values.log.1" : "values.log", run, away / "sub");
            EXPECT_EQ(zqtest::treeListing("outside"), outside) << what;
            EXPECT_EQ(zqtest::treeListing(away.path()), awayListing) << what;
            if (swap == Swap::kLinkAtAName && !rotate) {
                EXPECT_TRUE(std::filesystem::is_symlink("logs/sub/values.log")) << what << ": left as it is";
                continue;
            }
            const std::vector<std::string> lines = zqtest::readLines(held + "/values.log");
            ASSERT_FALSE(lines.empty()) << what;
            EXPECT_EQ(lines.back(), "line " + std::to_string(step)) << what;
            if (rotate) { EXPECT_TRUE(zqtest::exists(held + "/values.log.1")) << what; }
        }
    }
}

}  // namespace
