/*
 * Checks the file helpers against real files in a temporary directory: status, copy, size, delete,
 * links, formatted output, line reading and the sysfs-style read and write. The fixture hands out
 * descriptors on freshly written input files and closes them after each test. Expected values come
 * from the system calls themselves or from content the test wrote a moment before. Buffers are
 * often prefilled with a marker byte, so a test sees exactly how far a function wrote. Both line
 * readers run through one parameterized check, and a separate test covers the arguments on which
 * they differ.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <utime.h>
#include <vector>

#include "TestFiles.h"
#include "ZqFile.h"
#include "ZqTempDir.h"

namespace {

using testing::internal::CaptureStderr;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStderr;
using testing::internal::GetCapturedStdout;
using zqtest::exists;
using zqtest::readFile;
using zqtest::writeFile;

// Owns the descriptors it gives out, so a test must not close them itself: the number could be
// reused and then closed a second time in TearDown.
class FileTest : public TempDirTest {
protected:
    // A descriptor reading `content` from a file in the temp dir.
    int descriptorWith(const std::string& content) {
        // The counter gives each call its own file name, so several descriptors in one test never
        // share content.
        const std::string file = path("input" + std::to_string(_inputs++));
        writeFile(file, content);
        const int fd = open(file.c_str(), O_RDONLY);
        _open.push_back(fd);
        return fd;
    }

    void TearDown() override {
        // Runs even when a failed ASSERT leaves the test body early, so no descriptor leaks into
        // the next test.
        for (int fd : _open) close(fd);
    }

private:
    int _inputs = 0;
    std::vector<int> _open;
};

// Local time 2021-03-04 05:06:07 as the file's modification time.
time_t setKnownTime(const std::string& file) {
    struct tm local = {};
    // struct tm counts years from 1900 and months from 0, so 121 and 2 mean March 2021.
    local.tm_year = 2021 - 1900;
    local.tm_mon = 2;
    local.tm_mday = 4;
    local.tm_hour = 5;
    local.tm_min = 6;
    local.tm_sec = 7;
    // A negative value lets mktime work out whether daylight saving applies on that date, so the
    // local hour stays 5 in whatever zone the test runs.
    local.tm_isdst = -1;
    const time_t when = mktime(&local);
    // The two fields are access time and modification time, both set to the same moment.
    struct utimbuf times = {when, when};
    utime(file.c_str(), &times);
    return when;
}

TEST_F(FileTest, StatOfARegularFileOfTheOwner) {
    const std::string file = path("data");
    writeFile(file, "twelve bytes");
    // An explicit chmod makes the mode independent of the umask. The group read bit in 0640 must
    // not appear in the attributes, which reflect the owner's bits.
    chmod(file.c_str(), 0640);
    setKnownTime(file);
    ZqFileInfo info;
    // Starting from 0xFF bytes proves that the call fills each field checked below instead of
    // leaving zeros that happened to be there.
    memset(&info, 0xFF, sizeof info);
    ASSERT_EQ(zqFileStat(file.c_str(), &info), 0);
    EXPECT_EQ(info.attributes, ZQ_FILE_KIND_REGULAR | ZQ_FILE_OWNER_READ | ZQ_FILE_OWNER_WRITE);
    // Pins the numeric value as well as the names: 0x04 for read and 0x08 for write leave 0x02 for
    // the regular kind.
    EXPECT_EQ(info.attributes, 0x0E);
    EXPECT_EQ(info.size, 12u);
    EXPECT_STREQ(info.timeText, "05:06:07");
    EXPECT_STREQ(info.dateText, "03/04/2021");
    EXPECT_EQ(info.month, 3);
    EXPECT_EQ(info.day, 4);
    EXPECT_EQ(info.year, 2021);
    EXPECT_EQ(info.hour, 5);
    EXPECT_EQ(info.minute, 6);
    EXPECT_EQ(info.second, 7);
}

TEST_F(FileTest, StatMarksKindsPermissionsAndDotPaths) {
    mkdir(path(".hidden").c_str(), 0750);
    // mkdir applies the umask to its mode, so the exact permissions are set again here.
    chmod(path(".hidden").c_str(), 0750);
    writeFile(path("tool"), "");
    chmod(path("tool").c_str(), 0500);
    mkfifo(path("pipe").c_str(), 0600);

    char before[PATH_MAX];
    ASSERT_NE(getcwd(before, sizeof before), nullptr);
    // The dot mark depends on the text of the path, not on the file: "./tool" carries it and
    // "tool" does not, though both name one file. Relative paths are needed to show this, hence
    // the change of directory.
    ASSERT_EQ(chdir(path().c_str()), 0);
    struct Case {
        const char* path;
        uint16_t attributes;
    } const cases[] = {
        {".hidden", ZQ_FILE_KIND_DIRECTORY | ZQ_FILE_DOT_PATH | 0x04 | 0x08 | 0x10},
        {"./tool", ZQ_FILE_KIND_REGULAR | ZQ_FILE_DOT_PATH | 0x04 | 0x10},
        {"tool", ZQ_FILE_KIND_REGULAR | 0x04 | 0x10},
        {"pipe", ZQ_FILE_KIND_OTHER | 0x04 | 0x08},
    };
    // The checks inside the loop are EXPECTs, so a failing case still lets the test reach the line
    // that restores the working directory.
    for (const Case& c : cases) {
        ZqFileInfo info = {};
        EXPECT_EQ(zqFileStat(c.path, &info), 0) << c.path;
        EXPECT_EQ(info.attributes, c.attributes) << c.path;
    }
    // The working directory belongs to the whole process; left changed, it would follow the later
    // tests into a temporary directory.
    ASSERT_EQ(chdir(before), 0);

    ZqFileInfo info = {};
    EXPECT_EQ(zqFileStat(path("missing").c_str(), &info), -1);
    EXPECT_EQ(zqFileStat(nullptr, &info), -1);
    EXPECT_EQ(zqFileStat(path("tool").c_str(), nullptr), -1);
}

TEST_F(FileTest, CopyCarriesEveryByteAndTruncatesTheDestination) {
    std::string content(5000, '\0');
    // Since 31 is odd, the pattern runs through all 256 byte values, zero included, before it
    // repeats. A copy that treated the data as text would stop early. The length of 5000 also
    // leaves a short last piece for block sizes such as 1024 or 4096.
    for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i * 31);
    writeFile(path("source"), content);
    // The old destination is longer than the source, so without truncation 4000 bytes of 'o' would
    // remain at the end.
    writeFile(path("destination"), std::string(9000, 'o'));
    EXPECT_EQ(zqFileCopy(path("source").c_str(), path("destination").c_str()), 0);
    EXPECT_EQ(readFile(path("destination")), content);
    EXPECT_EQ(zqFileCopy(path("source").c_str(), path("fresh").c_str()), 0);
    EXPECT_EQ(readFile(path("fresh")), content);
}

TEST_F(FileTest, CopyFailuresLoseNothing) {
    writeFile(path("source"), "keep me");
    EXPECT_EQ(zqFileCopy(path("missing").c_str(), path("never").c_str()), -1);
    // The source has to be opened before the destination is created, otherwise a failed copy would
    // leave an empty file behind.
    EXPECT_FALSE(exists(path("never")));
    EXPECT_EQ(zqFileCopy(path("source").c_str(), path("no/dir/file").c_str()), -1);
    // Opening the destination with truncation would empty the source before a byte was read, so
    // the call has to notice that both are one file.
    EXPECT_EQ(zqFileCopy(path("source").c_str(), path("source").c_str()), -1);
    // The link text is relative to the link's own directory, so "alias" leads to the same file
    // under another name. Comparing the two path strings would not catch this case.
    symlink("source", path("alias").c_str());
    EXPECT_EQ(zqFileCopy(path("source").c_str(), path("alias").c_str()), -1);
    EXPECT_EQ(readFile(path("source")), "keep me") << "copying onto itself kept the content";
    // On Linux this device opens normally but fails each write for lack of space, which exercises
    // the write error rather than the open error.
    EXPECT_EQ(zqFileCopy(path("source").c_str(), "/dev/full"), -1) << "a failed write is a failure";
    EXPECT_EQ(zqFileCopy(nullptr, path("x").c_str()), -1);
}

TEST_F(FileTest, SizesByPathAndDescriptor) {
    writeFile(path("sized"), std::string(1234, 'x'));
    EXPECT_EQ(zqFileSize(path("sized").c_str()), 1234);
    const int fd = descriptorWith(std::string(77, 'y'));
    EXPECT_EQ(zqFileSizeByFd(fd), 77);
    EXPECT_EQ(zqFileSize(path("missing").c_str()), -1);
    EXPECT_EQ(zqFileSize(nullptr), -1);
    EXPECT_EQ(zqFileSizeByFd(-1), -1);
}

TEST_F(FileTest, DeleteUnlinks) {
    writeFile(path("gone"), "x");
    EXPECT_EQ(zqFileDelete(path("gone").c_str()), 0);
    EXPECT_FALSE(exists(path("gone")));
    EXPECT_EQ(zqFileDelete(path("gone").c_str()), -1);
    EXPECT_EQ(zqFileDelete(nullptr), -1);
}

TEST_F(FileTest, CloseOnExecFlagIsSetAndClearedAlone) {
    const int fd = descriptorWith("x");
    // Clears the flag first, because the descriptor might have been opened with it set.
    ASSERT_EQ(fcntl(fd, F_SETFD, 0), 0);
    EXPECT_GE(zqFdSetCloexecFlag(fd, 1), 0);
    EXPECT_EQ(fcntl(fd, F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);
    EXPECT_GE(zqFdSetCloexecFlag(fd, 0), 0);
    EXPECT_EQ(fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
    EXPECT_LT(zqFdSetCloexecFlag(-1, 1), 0);
}

TEST_F(FileTest, FileSystemStatFillsFourWords) {
    // The nines make a word that was never written visible, above all the first one, which must
    // become 0.
    unsigned long words[4] = {9, 9, 9, 9};
    ASSERT_EQ(zqFileSystemStat(path().c_str(), words), 0);
    struct statvfs fs;
    ASSERT_EQ(statvfs(path().c_str(), &fs), 0);
    EXPECT_EQ(words[0], 0u);
    EXPECT_EQ(words[1], fs.f_frsize);
    EXPECT_EQ(words[2], fs.f_blocks);
    EXPECT_GT(words[3], 0u);
    EXPECT_LE(words[3], words[2]);
    EXPECT_EQ(zqFileSystemStat(path("missing").c_str(), words), -1);
}

TEST_F(FileTest, TimeGetAndTheUnsupportedCalls) {
    writeFile(path("timed"), "x");
    const time_t when = setKnownTime(path("timed"));
    time_t modified = 0;
    // Starts at a value other than 0, so the check below proves that the call stores a zero here.
    time_t other = 99;
    EXPECT_EQ(zqFileTimeGet(path("timed").c_str(), &modified, &other), 0);
    EXPECT_EQ(modified, when);
    EXPECT_EQ(other, 0);
    // Both outputs are optional; the result still tells whether the file could be examined.
    EXPECT_EQ(zqFileTimeGet(path("timed").c_str(), nullptr, nullptr), 0);
    EXPECT_EQ(zqFileTimeGet(path("missing").c_str(), &modified, &other), -1);

    uint16_t attributes = 0;
    // The four calls report failure even for arguments that name an existing file. The read at the
    // end confirms that the file's content stayed as it was.
    EXPECT_EQ(zqFileTimeSet(path("timed").c_str(), 1, 1), -1);
    EXPECT_EQ(zqFileFTimeSet(0, 1, 1), -1);
    EXPECT_EQ(zqFileStatAttrib(path("timed").c_str(), &attributes), -1);
    EXPECT_EQ(zqFileFStatAttrib(0, &attributes), -1);
    EXPECT_EQ(readFile(path("timed")), "x");
}

TEST_F(FileTest, SymbolicLinks) {
    // A symbolic link just stores its text, so the target does not have to exist.
    EXPECT_EQ(zqFileSymLink("target/name", path("link").c_str()), 0);
    char buffer[64];
    memset(buffer, '#', sizeof buffer);
    // "target/name" has 11 characters. The twelfth byte keeps its '#', so a caller has to add the
    // terminator using the returned length.
    EXPECT_EQ(zqFileReadLink(path("link").c_str(), buffer, sizeof buffer), 11);
    EXPECT_EQ(std::string(buffer, 12), "target/name#") << "no terminator added";
    // An existing link is not replaced.
    EXPECT_EQ(zqFileSymLink("target/name", path("link").c_str()), -1);
    EXPECT_EQ(zqFileReadLink(path("missing").c_str(), buffer, sizeof buffer), -1);
}

TEST_F(FileTest, PrintfToADescriptorCutsAt1023Characters) {
    const std::string out = path("printed");
    const int fd = open(out.c_str(), O_WRONLY | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(zqFdPrintf(fd, "%s=%d\n", "value", 42), 9);
    const std::string longText(2000, 'L');
    // The result is the number of characters left after the cut, not the 2000 that snprintf would
    // report as needed.
    EXPECT_EQ(zqFdPrintf(fd, "%s", longText.c_str()), 1023);
    close(fd);
    EXPECT_EQ(readFile(out), "value=42\n" + std::string(1023, 'L'));
}

TEST_F(FileTest, PrintfToStandardOutputCountsCharacters) {
    CaptureStdout();
    const int count = zqPrintf("%d-%s", 7, "seven");
    fflush(stdout);
    EXPECT_EQ(GetCapturedStdout(), "7-seven");
    EXPECT_EQ(count, 7);
}

// A positive result counts the bytes stored including the terminator, so "first" gives 6. The
// newline is consumed but replaced by the terminator.
struct LineRead {
    int result;
    std::string text;  ///< bytes stored up to the terminator (or all of them without one)
};

struct LineCase {
    const char* name;
    std::string input;
    int size;
    std::vector<LineRead> reads;  ///< successive calls on one descriptor
};

// Feeds one case to either reader through a function pointer, so both are held to the same
// expectations.
class LineReaderTest : public FileTest, public testing::WithParamInterface<LineCase> {
protected:
    // Runs the reads of the case with `reader`, checking each result and text.
    void check(int (*reader)(int, char*, int)) {
        const LineCase& c = GetParam();
        const int fd = descriptorWith(c.input);
        for (size_t i = 0; i < c.reads.size(); ++i) {
            // Eight extra marker bytes follow the size passed to the reader, so a write past the
            // limit lands in memory the test owns and can inspect.
            std::vector<char> buffer(static_cast<size_t>(c.size) + 8, '#');
            const int result = reader(fd, buffer.data(), c.size);
            EXPECT_EQ(result, c.reads[i].result) << "read " << i;
            // After an end or an error there is no text to compare.
            if (result <= 0) continue;
            // The last counted byte tells the two outcomes apart: a zero ends a complete line,
            // anything else means the buffer filled up first. With size 4, "abcd" ends in 'd' and
            // all four bytes are text.
            const bool terminated = buffer[static_cast<size_t>(result) - 1] == '\0';
            const std::string text(buffer.data(), static_cast<size_t>(terminated ? result - 1 : result));
            EXPECT_EQ(text, c.reads[i].text) << "read " << i;
            EXPECT_EQ(buffer[static_cast<size_t>(c.size)], '#') << "nothing beyond size";
        }
    }
};

TEST_P(LineReaderTest, BothReadersAgreeOnWellFormedInput) {
    // Each check opens a new descriptor on a new file, so the second reader does not start where
    // the first one stopped.
    check(zqFioRdString);
    check(fioRdString);
}

// With size 4, "abcdef" and its newline come back as "abcd" with result 4, then as "ef" with
// result 3, so a long line continues in the next call. With size 1 there is never room for a
// terminator beside a character, and the newline alone then yields an empty line with result 1.
// The input holding a zero byte is built with an explicit length, because the literal would
// otherwise end at that byte.
INSTANTIATE_TEST_SUITE_P(
    Lines, LineReaderTest,
    testing::Values(
        LineCase{"TwoLines", "first\nsecond\n", 64, {{6, "first"}, {7, "second"}, {-1, ""}}},
        LineCase{"LastLineWithoutNewline", "ab", 64, {{3, "ab"}, {-1, ""}}},
        LineCase{"FullBufferHasNoTerminator", "abcdef\n", 4, {{4, "abcd"}, {3, "ef"}}},
        LineCase{"ZeroByteEndsALine", std::string("a\0b\n", 4), 64, {{2, "a"}, {2, "b"}}},
        LineCase{"EmptyLine", "\nx\n", 8, {{1, ""}, {2, "x"}}},
        LineCase{"EmptyInput", "", 8, {{-1, ""}}},
        LineCase{"SizeOne", "xy\n", 1, {{1, "x"}, {1, "y"}, {1, ""}}}),
    [](const testing::TestParamInfo<LineCase>& info) { return info.param.name; });

TEST_F(FileTest, LineReadersDifferOnlyOnEdgeArguments) {
    const int fd = descriptorWith("line\n");
    char buffer[8];
    EXPECT_EQ(zqFioRdString(fd, buffer, 0), -1);
    // For size 0 and for a null buffer this reader answers 0 where the other answers -1; a
    // negative size or a bad descriptor gives -1 from both.
    EXPECT_EQ(fioRdString(fd, buffer, 0), 0);
    EXPECT_EQ(zqFioRdString(fd, nullptr, 8), -1);
    EXPECT_EQ(fioRdString(fd, nullptr, 8), 0);
    EXPECT_EQ(zqFioRdString(fd, buffer, -1), -1);
    EXPECT_EQ(fioRdString(fd, buffer, -1), -1);
    EXPECT_EQ(zqFioRdString(-1, buffer, 8), -1) << "a read error before any byte";
    EXPECT_EQ(fioRdString(-1, buffer, 8), -1);
    // Four characters and the terminator make 5, so the file offset is still at the start after
    // all the refused calls.
    EXPECT_EQ(zqFioRdString(fd, buffer, 8), 5) << "the edge calls consumed nothing";
}

TEST_F(FileTest, WriteToSysFileWritesFromTheStartWithoutTruncating) {
    const std::string file = path("sysfile");
    writeFile(file, "0123456789");
    // Two bytes replace "01" and the other eight digits stay, as the file is opened without
    // truncation.
    EXPECT_EQ(zqWriteToSysFile(file.c_str(), "ab"), 2);
    EXPECT_EQ(readFile(file), "ab23456789");
}

TEST_F(FileTest, WriteToSysFileReportsAMissingFileAndCreatesNothing) {
    CaptureStderr();
    EXPECT_EQ(zqWriteToSysFile(path("missing").c_str(), "1"), -1);
    // The message itself ends in a newline, so the colon and the system's error text appear on a
    // second line.
    EXPECT_EQ(GetCapturedStderr(), "Failed to write to sysfile\n: No such file or directory\n");
    EXPECT_FALSE(exists(path("missing")));

    writeFile(path("empty-text"), "old");
    CaptureStderr();
    // Writing zero bytes counts as a failure although no system call need have failed. The error
    // text after the prefix is therefore not predictable, and the next check matches just the
    // beginning.
    EXPECT_EQ(zqWriteToSysFile(path("empty-text").c_str(), ""), -1) << "nothing written";
    EXPECT_THAT(GetCapturedStderr(), testing::StartsWith("Failed to write to sysfile\n"));
}

TEST_F(FileTest, ReadFromSysFileReadsAtMostSizeBytesWithoutTerminator) {
    const std::string file = path("sysfile");
    writeFile(file, "1000000\n");
    char buffer[16];
    memset(buffer, '#', sizeof buffer);
    EXPECT_EQ(zqReadFromSysFile(file.c_str(), buffer, 4), 4);
    // The limit of 4 cuts the eight-byte content, and the fifth byte still holds the marker.
    EXPECT_EQ(std::string(buffer, 5), "1000#");
    // Each call reads from the beginning of the file, so this one returns all 8 bytes, the newline
    // among them.
    EXPECT_EQ(zqReadFromSysFile(file.c_str(), buffer, sizeof buffer), 8);
    EXPECT_EQ(std::string(buffer, 8), "1000000\n");

    CaptureStderr();
    EXPECT_EQ(zqReadFromSysFile(path("missing").c_str(), buffer, sizeof buffer), -1);
    EXPECT_EQ(GetCapturedStderr(), "Failed to read to sysfile\n: No such file or directory\n");
}

}  // namespace
