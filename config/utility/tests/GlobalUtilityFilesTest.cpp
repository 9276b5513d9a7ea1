/*
 * Checks the file and folder tests, maxElement, findLastUsbInserted and UsbStickFinder against
 * real files, folders, links and a FIFO made in a temporary folder. Answers are compared together
 * with the log: LogCapture is read through static functions, so its lines are shared state, and a
 * test clears them before a step whose messages it wants to judge alone. The USB tests build stick
 * folders named like "sda1-3", where the part after the hyphen says how late the stick was
 * inserted.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <future>
#include <sys/stat.h>
#include <unistd.h>
#include <map>
#include <string>
#include <vector>

#include "GlobalUtility.h"
#include "LogCapture.h"
#include "TempDir.h"
#include "UsbStickFinder.h"
#include "ZqLogger.h"

namespace {

namespace fs = std::filesystem;
using zqtest::LogCapture;
using zqtest::TempDir;

class FileChecks : public ::testing::Test {
protected:
    // Later code reaches the captured lines through LogCapture's static functions, so this object
    // is not named again; it is held for its lifetime, which spans the test body.
    LogCapture log{"GlobalUtility"};

    // The temporary stream is closed at the end of the statement, so the one-byte file is complete
    // on disk when the caller goes on.
    void makeFile(const std::string& path) { std::ofstream(path) << "x"; }

    TempDir dir;
};

TEST_F(FileChecks, FileAndFolderChecksAndTheirMessages) {
    makeFile(dir / "ca.pem");
    fs::create_directory(dir / "certs");
    EXPECT_EQ(GlobalUtility::checkIfFileExists(dir / "ca.pem", "CA certificate"),
              GlobalUtility::FOUND);
    EXPECT_EQ(GlobalUtility::checkIfPathExists(dir / "certs", "Certificate"),
              GlobalUtility::FOUND);
    EXPECT_TRUE(LogCapture::lines().empty());

    EXPECT_EQ(GlobalUtility::checkIfFileExists(dir / "missing.pem", "CA certificate"),
              GlobalUtility::NOT_FOUND);
    EXPECT_TRUE(LogCapture::contains(ZQ_LOG_ERROR, "CA certificate file does not exist."));
    // "ca.pem" exists but is a regular file, so this shows that checkIfPathExists wants a folder
    // and not just something at that path.
    EXPECT_EQ(GlobalUtility::checkIfPathExists(dir / "ca.pem", "Syslog-ng key"),
              GlobalUtility::NOT_FOUND);
    EXPECT_TRUE(LogCapture::contains(ZQ_LOG_ERROR, "Syslog-ng key path does not exist."));

    EXPECT_TRUE(GlobalUtility::checkPath(dir / "ca.pem"));
    EXPECT_TRUE(GlobalUtility::checkPath(dir / "certs"));
    // The error lines logged above must go first, or the check that checkPath stays silent about a
    // missing path would fail on them.
    LogCapture::clear();
    EXPECT_FALSE(GlobalUtility::checkPath(dir / "missing"));
    EXPECT_TRUE(LogCapture::lines().empty());
}

// A path named by a caller may lie at anything: only a regular file is found, and nothing
// that lies there makes the check wait.
TEST_F(FileChecks, OnlyARegularFileIsFoundAndNothingMakesTheCheckWait) {
    const std::string fifo = dir / "ca.fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    fs::create_symlink(fifo, dir / "linked.pem");
    fs::create_directory(dir / "folder.pem");
    makeFile(dir / "ca.pem");
    fs::create_symlink(dir / "ca.pem", dir / "linked-file.pem");
    // A link is judged by what it leads to: the one to the FIFO is refused, the one to "ca.pem" is
    // found.
    const std::vector<std::pair<std::string, int>> cases = {
        {fifo, GlobalUtility::NOT_FOUND},
        {dir / "linked.pem", GlobalUtility::NOT_FOUND},
        {"/dev/zero", GlobalUtility::NOT_FOUND},
        {"/dev/null", GlobalUtility::NOT_FOUND},
        {dir / "folder.pem", GlobalUtility::NOT_FOUND},
        {dir / "linked-file.pem", GlobalUtility::FOUND},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        LogCapture::clear();
        // Opening a FIFO for reading normally blocks until a writer appears, so the check runs on
        // its own thread, where a hang becomes a failure after ten seconds instead of stopping the
        // whole program.
        std::future<int> found = std::async(std::launch::async, [&c] {
            return GlobalUtility::checkIfFileExists(c.first, "CA certificate");
        });
        if (found.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
            ADD_FAILURE() << "the check waits";
            // Lets the waiting open return, so that the test can end.
            const int writer = open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            // The thread refers to c, so it has to finish before the loop moves on. The writer
            // stays open until then; it is negative if nobody had the FIFO open for reading, as a
            // non-blocking open for writing fails in that case.
            found.wait();
            if (writer >= 0) close(writer);
            continue;
        }
        EXPECT_EQ(found.get(), c.second);
        if (c.second == GlobalUtility::NOT_FOUND) {
            EXPECT_TRUE(LogCapture::contains(ZQ_LOG_ERROR, "CA certificate file does not exist."));
        }
    }
}

TEST(MaxElement, KeepsTheFirstKeyOfTheGreatestValue) {
    EXPECT_EQ(maxElement({{"a", "1"}, {"b", "3"}, {"c", "12"}}), "b") << "values compare as text";
    // With equal values the smaller key wins, not the one written first.
    EXPECT_EQ(maxElement({{"b", "x"}, {"a", "x"}}), "a");
    EXPECT_EQ(maxElement({{"a", "ab"}, {"b", "abc"}}), "b") << "a proper prefix is smaller";
    EXPECT_EQ(maxElement({}), "");
}

struct LastCase {
    const char* name;
    std::vector<std::string> folders;
    std::string last;
};

TEST(FindLastUsbInserted, GreatestInsertionMarkAsANumber) {
    const std::string usb = "/var/run/usb/";
    // The mark is what follows the first hyphen of the last path component. "0013" counts as 13
    // and beats 12, though as text it would lose. "sda-1-5" has the mark "1-5", not 5, and so
    // loses to 2. Marks of 20 and 21 digits do not fit 64 bits, so converting them to an integer
    // would not order them.
    const std::vector<LastCase> cases = {
        {"empty list", {}, ""},
        {"numbers, not text", {usb + "sda1-3", usb + "sdb1-12"}, usb + "sdb1-12"},
        {"nine below twelve", {usb + "sdb1-12", usb + "sda1-9"}, usb + "sdb1-12"},
        {"leading zeros", {usb + "sda1-0013", usb + "sdb1-12"}, usb + "sda1-0013"},
        {"longer than any integer",
         {usb + "sda1-99999999999999999999", usb + "sdb1-100000000000000000000"},
         usb + "sdb1-100000000000000000000"},
        {"no mark loses to a number", {usb + "stick", usb + "sda1-1"}, usb + "sda1-1"},
        {"text marks compare as text", {usb + "a-x", usb + "b-y"}, usb + "b-y"},
        {"mark after the first hyphen only", {usb + "sda-1-5", usb + "sdb-2"}, usb + "sdb-2"},
        {"equal marks: first path", {usb + "sdb1-4", usb + "sda1-4"}, usb + "sda1-4"},
        {"hyphen in the parent folder ignored", {"/tmp/a-9/sda1-3", "/tmp/a-9/sdb1-12"},
         "/tmp/a-9/sdb1-12"},
        {"one folder", {usb + "sda1-3"}, usb + "sda1-3"},
    };
    for (const LastCase& c : cases) EXPECT_EQ(findLastUsbInserted(c.folders), c.last) << c.name;
}

class UsbLookup : public FileChecks {
protected:
    void SetUp() override {
        FileChecks::SetUp();
        // The trailing slash is needed because names are appended to mount without a separator.
        mount = dir.path() + "/usb-mount/";
        fs::create_directory(mount);
    }
    void stick(const std::string& name) { fs::create_directory(mount + name); }

    std::string mount;
};

TEST_F(UsbLookup, LastInsertedStick) {
    EXPECT_EQ(UsbStickFinder(mount).lastInserted(), "") << "no stick";
    stick("sda1-3");
    stick("sdb1-12");
    makeFile(mount + "notes");
    EXPECT_EQ(UsbStickFinder(mount).lastInserted(), mount + "sdb1-12");
    EXPECT_EQ(UsbStickFinder(dir / "missing/").lastInserted(), "");
}

TEST_F(UsbLookup, FileOnTheLastInsertedStickThatHoldsIt) {
    stick("sda1-3");
    stick("sdb1-12");
    stick("sdc1-20");
    makeFile(mount + "sda1-3/backup.json");
    makeFile(mount + "sdb1-12/backup.json");

    std::string name = "backup.json";
    // "sdc1-20" is the latest stick but lacks the file, so the search has to go back to "sdb1-12",
    // which still beats "sda1-3". The name is both input and output: on success it becomes the
    // full path.
    EXPECT_TRUE(UsbStickFinder(mount).findFile(name));
    EXPECT_EQ(name, mount + "sdb1-12/backup.json");

    name = "other.json";
    EXPECT_FALSE(UsbStickFinder(mount).findFile(name));
    // When sticks exist but none holds the file, the name comes back with a slash in front; when
    // the mount folder is missing, as below, it is left as it was.
    EXPECT_EQ(name, "/other.json");

    name = "backup.json";
    EXPECT_FALSE(UsbStickFinder(dir / "missing/").findFile(name));
    EXPECT_EQ(name, "backup.json");
}

TEST_F(UsbLookup, NamesNeverLeaveTheStickFolders) {
    stick("sda1-3");
    makeFile(dir / "secret.json");
    makeFile(mount + "secret.json");
    // The files made above give the dotted names a real target: "../secret.json" seen from the
    // stick is the copy in the mount folder, and "sda1-3/../../secret.json" seen from the mount
    // folder is the one in dir. The explicit length 3 keeps the NUL and the "b" behind it.
    const std::vector<std::string> refused = {
        "../secret.json", "sda1-3/../../secret.json", "/etc/passwd", "..", ".", "",
        std::string("a\0b", 3)};
    for (std::string name : refused) {
        SCOPED_TRACE(name);
        const std::string before = name;
        LogCapture::clear();
        EXPECT_FALSE(UsbStickFinder(mount).findFile(name));
        EXPECT_EQ(name, before);
        // The logged name ends at its first NUL, so the expected text is cut the same way through
        // c_str().
        EXPECT_TRUE(LogCapture::contains(ZQ_LOG_ERROR,
                                         "GlobalUtility::checkIfUsbFileExists refused file name: " +
                                             std::string(before.c_str())));
    }
    std::string name = "secret.json";
    EXPECT_FALSE(UsbStickFinder(mount + "sda1-3/").findFile(name))
        << "\"..\" of a stick folder is not a stick";
}

}  // namespace
