/*
 * Exercises AtomicFileWriter, FileReader, FolderCreator and PathRemover on real files in a
 * temporary folder. Most tests set up a starting state, make the call, then compare content, mode
 * or the whole folder listing, so that a leftover temp file fails a test as surely as wrong
 * content does. Some change settings of the whole process, such as the umask or the file size
 * limit, and put them back before they check results. The ownership test gives a file to another
 * user, which needs root.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "AtomicFileWriter.h"
#include "FileReader.h"
#include "FolderCreator.h"
#include "LogCapture.h"
#include "PathRemover.h"
#include "TempDir.h"
#include "TestFiles.h"

namespace {

namespace fs = std::filesystem;
using zqtest::fileMode;
using zqtest::LogCapture;
using zqtest::readFile;
using zqtest::TempDir;

// Each test gets a fixture object of its own, and so an empty folder to work in. Members are
// destroyed in reverse order, so the folder goes before the log capture does.
class FileWriting : public ::testing::Test {
protected:
    LogCapture log{"GlobalUtility"};

    // Everything in the folder, so that a left temp file shows.
    std::vector<std::string> entries() const {
        std::vector<std::string> names;
        // The iterator leaves out "." and ".." but lists hidden names, which matters because temp
        // files start with a dot. It does not go into subfolders.
        for (const auto& e : fs::directory_iterator(dir.path()))
            names.push_back(e.path().filename().string());
        // Directory order is unspecified, so the names are sorted to be comparable with a fixed
        // list. Expected lists must be in sorted order too.
        std::sort(names.begin(), names.end());
        return names;
    }

    TempDir dir;
};

TEST_F(FileWriting, NewFileGetsTheContentAndTheUsualMode) {
    // The zero byte in the middle shows that the string's length decides how much is written, not
    // a terminator.
    const std::string text = std::string("line 1\nline 2\n") + '\0' + "binary";
    // A known umask makes the expected mode certain: 0644 loses nothing under 022, while an
    // inherited 077 would turn it into 0600.
    const mode_t mask = umask(022);
    EXPECT_TRUE(AtomicFileWriter::write(dir / "hostname", text));
    umask(mask);
    EXPECT_EQ(readFile(dir / "hostname"), text);
    EXPECT_EQ(fileMode(dir / "hostname"), 0644);
    EXPECT_EQ(entries(), std::vector<std::string>{"hostname"});
}

TEST_F(FileWriting, SecretsAreCreatedAndReplacedWithMode0600) {
    EXPECT_TRUE(AtomicFileWriter::write(dir / "client.key", "key", FileAccess::Secret));
    EXPECT_EQ(fileMode(dir / "client.key"), 0600);
    std::ofstream(dir / "chrony.keys") << "old";
    // The old file is readable by everyone. For a secret that mode must not carry over to the
    // replacement, unlike the mode of an ordinary file.
    chmod((dir / "chrony.keys").c_str(), 0644);
    EXPECT_TRUE(AtomicFileWriter::write(dir / "chrony.keys", "1 MD5 x", FileAccess::Secret));
    EXPECT_EQ(fileMode(dir / "chrony.keys"), 0600);
    EXPECT_EQ(readFile(dir / "chrony.keys"), "1 MD5 x");
    EXPECT_EQ(entries(), (std::vector<std::string>{"chrony.keys", "client.key"}));
}

TEST_F(FileWriting, ReplacedFileKeepsItsModeAndOwner) {
    // The old content is longer than the new, so a write in place without truncation would leave a
    // tail behind and fail the content check.
    std::ofstream(dir / "interfaces") << "a much longer old content than the new one";
    chmod((dir / "interfaces").c_str(), 0640);
    // The user and group ids differ from each other, so swapping them would show. Without the
    // right to change owners the test stops here.
    ASSERT_EQ(chown((dir / "interfaces").c_str(), 1234, 5678), 0);
    EXPECT_TRUE(AtomicFileWriter::write(dir / "interfaces", "new"));
    EXPECT_EQ(readFile(dir / "interfaces"), "new");
    EXPECT_EQ(fileMode(dir / "interfaces"), 0640);
    struct stat st;
    ASSERT_EQ(stat((dir / "interfaces").c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 1234u);
    EXPECT_EQ(st.st_gid, 5678u);
}

TEST_F(FileWriting, ALinkAtTheTargetIsReplacedAndWhatItNamedStaysAsItWas) {
    fs::create_directory(dir / "data");
    std::ofstream(dir / "data/hostname") << "system's own";
    chmod((dir / "data/hostname").c_str(), 0644);
    // A relative link resolves against the folder it lies in, so this one names the file in
    // "data".
    fs::create_symlink("data/hostname", dir / "authorized_key");
    fs::create_symlink(dir / "data/new.conf", dir / "dangling.conf");
    // This link names itself, and opening it by following links fails with ELOOP. The write can
    // succeed only by replacing the link.
    fs::create_symlink("loop", dir / "loop");
    fs::create_symlink("/dev/null", dir / "null");
    for (const char* name : {"authorized_key", "dangling.conf", "loop", "null"}) {
        SCOPED_TRACE(name);
        const std::string text = std::string("written to ") + name;
        EXPECT_TRUE(AtomicFileWriter::write(dir / name, text, FileAccess::Secret));
        EXPECT_FALSE(fs::is_symlink(dir / name));
        EXPECT_EQ(readFile(dir / name), text);
        EXPECT_EQ(fileMode(dir / name), 0600);
    }
    EXPECT_EQ(readFile(dir / "data/hostname"), "system's own");
    EXPECT_EQ(fileMode(dir / "data/hostname"), 0644);
    // The dangling link's target was never created, so the text went to the link's own place and
    // not through it.
    EXPECT_FALSE(fs::exists(dir / "data/new.conf"));
    EXPECT_EQ(entries(), (std::vector<std::string>{"authorized_key", "dangling.conf", "data",
                                                   "loop", "null"}));
}

// One target that must be refused, with the errno expected after write() returns false.
struct RefusedCase {
    const char* name;
    std::string path;
    int error;
};

TEST_F(FileWriting, RefusedTargetsStayAsTheyWere) {
    fs::create_directory(dir / "folder");
    std::ofstream(dir / "folder/inside") << "kept";
    const std::vector<RefusedCase> cases = {
        {"folder", dir / "folder", EISDIR},
        {"trailing slash", dir / "file/", EISDIR},
        {"missing folder", dir / "missing/file", ENOENT},
        {"empty path", "", ENOENT},
        {"device", "/dev/null", EINVAL},
    };
    for (const RefusedCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared for each case, or the EISDIR left by the first could satisfy the check of the
        // second.
        errno = 0;
        EXPECT_FALSE(AtomicFileWriter::write(c.path, "new"));
        EXPECT_EQ(errno, c.error);
    }
    EXPECT_EQ(readFile(dir / "folder/inside"), "kept");
    // Neither a temp file, nor "file", nor the "missing" folder may have been created on the way
    // to the refusal.
    EXPECT_EQ(entries(), std::vector<std::string>{"folder"});
    EXPECT_FALSE(LogCapture::lines().empty());
}

TEST_F(FileWriting, FailedWriteLeavesTheTargetAndNoTempFile) {
    std::ofstream(dir / "current.json") << "{\"old\":true}";
    // A file size limit makes the write itself fail, even for root.
    rlimit previous;
    getrlimit(RLIMIT_FSIZE, &previous);
    // Only the soft limit is lowered. The hard limit stays, so the old soft limit can be set again
    // without special rights.
    const rlimit small = {1024, previous.rlim_max};
    // By default SIGXFSZ ends the process. When it is ignored, writing past the limit fails with
    // EFBIG instead.
    const auto handler = signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool written = AtomicFileWriter::write(dir / "current.json", std::string(4096, 'x'));
    // Saved at once, because the calls that restore the limit and the handler may change errno.
    const int error = errno;
    setrlimit(RLIMIT_FSIZE, &previous);
    signal(SIGXFSZ, handler);

    EXPECT_FALSE(written);
    EXPECT_EQ(error, EFBIG);
    EXPECT_EQ(readFile(dir / "current.json"), "{\"old\":true}");
    EXPECT_EQ(entries(), std::vector<std::string>{"current.json"});
}

TEST_F(FileWriting, StaleTempFilesOfOtherProcessesAreRemovedAndNothingElse) {
    // The form is a dot, the target's name, ".tmp.", a process id, a dot and a number. With the
    // default owners, a file carrying this process's id is kept.
    const std::string own = ".current.json.tmp." + std::to_string(getpid()) + ".0";
    const std::vector<std::string> stale = {".current.json.tmp.4242.0", ".hostname.tmp.1.17"};
    // Near misses of the form: both numbers missing, the second missing or empty, an id that is no
    // number, no leading dot, no target name. Each must survive.
    const std::vector<std::string> kept = {
        "current.json", own, ".current.json.tmp.", ".current.json.tmp.12", ".current.json.tmp.x.1",
        ".current.json.tmp.12.", "current.json.tmp.12.0", ".tmp.12.0", ".profile",
    };
    for (const std::string& name : stale) std::ofstream(dir / name) << "";
    for (const std::string& name : kept) std::ofstream(dir / name) << "keep";
    // The name fits the form, but it is a folder, so it is neither removed nor counted.
    fs::create_directory(dir / ".folder.tmp.99.0");
    EXPECT_EQ(AtomicFileWriter::removeStaleTemps(dir.path()), 2);
    std::vector<std::string> expected = kept;
    expected.push_back(".folder.tmp.99.0");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(entries(), expected);
    EXPECT_EQ(AtomicFileWriter::removeStaleTemps(dir / "missing"), 0);
}

TEST_F(FileWriting, TempFilesOfThisProcessGoTooWhenAnyOwnerIsAsked) {
    const std::string own = ".current.json.tmp." + std::to_string(getpid()) + ".0";
    for (const std::string& name : {own, std::string(".current.json.tmp.4242.1")})
        std::ofstream(dir / name) << "";
    std::ofstream(dir / "current.json") << "keep";
    EXPECT_EQ(AtomicFileWriter::removeStaleTemps(dir.path(), TempOwners::Any), 2);
    EXPECT_EQ(entries(), std::vector<std::string>{"current.json"});
    std::ofstream(dir / own) << "";
    // Naming targets and asking for any owner work together: this process's temp file for the
    // named target goes, and the target itself stays.
    EXPECT_EQ(AtomicFileWriter::removeStaleTemps(dir.path(), {"current.json"}, TempOwners::Any),
              1);
    EXPECT_EQ(entries(), std::vector<std::string>{"current.json"});
}

// Whatever umask the process has, nothing written is writable by group or others.
TEST_F(FileWriting, UnderAUmaskThatLetsEveryoneWriteNoFileIsWritableByOthers) {
    for (const char* name : {"shared", "special"}) std::ofstream(dir / name) << "old";
    chmod((dir / "shared").c_str(), 0666);
    // The setuid bit and the group's write bit must both go: 04775 becomes 0755.
    chmod((dir / "special").c_str(), 04775);
    // With umask 0 the system masks nothing, so the modes checked below come from the writer
    // alone.
    const mode_t mask = umask(0);
    const bool written = AtomicFileWriter::write(dir / "new", "n") &&
                         AtomicFileWriter::write(dir / "shared", "s") &&
                         AtomicFileWriter::write(dir / "special", "x") &&
                         AtomicFileWriter::write(dir / "secret", "k", FileAccess::Secret);
    umask(mask);
    EXPECT_TRUE(written);
    EXPECT_EQ(fileMode(dir / "new"), 0644);
    EXPECT_EQ(fileMode(dir / "shared"), 0644);
    EXPECT_EQ(fileMode(dir / "special"), 0755);
    EXPECT_EQ(fileMode(dir / "secret"), 0600);
    // A stricter umask still narrows a new shared file.
    const mode_t strict = umask(077);
    EXPECT_TRUE(AtomicFileWriter::write(dir / "private", "p"));
    umask(strict);
    // The mode 0644 without the bits of 077 is 0600.
    EXPECT_EQ(fileMode(dir / "private"), 0600);
}

// Under umask 000 a plain mkdir gives the mode asked for; under 077 only a mode set after
// it does.
TEST_F(FileWriting, FoldersAreMadeWithTheirModeWhateverTheUmask) {
    for (const mode_t mask : {mode_t{0}, mode_t{077}}) {
        SCOPED_TRACE(mask == 0 ? "umask 000" : "umask 077");
        // The number is printed in decimal, so the folders are "kept0" and "kept63". The link made
        // after the loop relies on "kept0".
        const fs::path kept = dir / ("kept" + std::to_string(mask));
        fs::create_directory(kept);
        // 0750 is neither of the modes that create() gives here, so any change to an existing
        // folder would show.
        chmod(kept.c_str(), 0750);
        const mode_t before = umask(mask);
        // The first path ends with a slash and lacks two levels, the second adds a private folder
        // below them, and the third already exists, which counts as success.
        const bool made = FolderCreator::create(kept / "a/b/") &&
                          FolderCreator::create(kept / "a/b/private",
                                                FolderCreator::PRIVATE_FOLDER_MODE) &&
                          FolderCreator::create(kept / "a/b");
        umask(before);
        EXPECT_TRUE(made);
        EXPECT_EQ(fileMode(kept), 0750) << "a folder that was there stays as it was";
        EXPECT_EQ(fileMode(kept / "a"), 0755);
        EXPECT_EQ(fileMode(kept / "a/b"), 0755);
        EXPECT_EQ(fileMode(kept / "a/b/private"), 0700);
    }
    // A link to a folder counts as the folder, as for mkdir -p; a file in the way does not.
    fs::create_directory_symlink(dir / "kept0", dir / "link");
    EXPECT_TRUE(FolderCreator::create(dir / "link/a/c"));
    EXPECT_TRUE(fs::is_directory(dir / "kept0/a/c"));
    std::ofstream(dir / "file") << "";
    errno = 0;
    EXPECT_FALSE(FolderCreator::create(dir / "file/below"));
    EXPECT_EQ(errno, ENOTDIR);
}

TEST_F(FileWriting, EmptyingAFolderRemovesHiddenEntriesTooAndNothingThroughALink) {
    fs::create_directories(dir / "data/.keys");
    fs::create_directories(dir / "elsewhere");
    std::ofstream(dir / "elsewhere/keep") << "keep";
    for (const char* name : {"data/.keys/id_rsa", "data/.netrc", "data/photo.jpg"})
        std::ofstream(dir / name) << "user";
    // This link leads out of the folder being emptied. Removal must take the link itself and not
    // enter what it names.
    fs::create_directory_symlink(dir / "elsewhere", dir / "data/.link");
    EXPECT_TRUE(PathRemover::removeEntries(dir / "data"));
    EXPECT_TRUE(fs::is_directory(dir / "data"));
    EXPECT_TRUE(fs::is_empty(dir / "data"));
    EXPECT_EQ(readFile(dir / "elsewhere/keep"), "keep");
}

TEST_F(FileWriting, StaleTempFilesOfNamedTargetsOnlyAreRemovedWhenTargetsAreNamed) {
    const std::vector<std::string> stale = {".ours.pem.tmp.4242.0", ".ours.pem.tmp.1.17"};
    // The first has the right form but an unnamed target, the second a named target but a
    // malformed id, and the third is the target itself.
    const std::vector<std::string> kept = {".theirs.pem.tmp.4242.0", ".ours.pem.tmp.x.1", "ours.pem"};
    for (const std::string& name : stale) std::ofstream(dir / name) << "";
    for (const std::string& name : kept) std::ofstream(dir / name) << "keep";
    EXPECT_EQ(AtomicFileWriter::removeStaleTemps(dir.path(), {"ours.pem", "other.pem"}), 2);
    std::vector<std::string> expected = kept;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(entries(), expected);
}

TEST_F(FileWriting, ReaderReturnsTheWholeFileOrLeavesTheTextAlone) {
    // Long enough to need more than one read with a small buffer, and with a zero byte that must
    // not end the text early.
    const std::string text = std::string(100000, 'r') + '\0' + "end";
    ASSERT_TRUE(AtomicFileWriter::write(dir / "big", text));
    std::string read = "stale";
    EXPECT_TRUE(FileReader::read(dir / "big", read));
    EXPECT_EQ(read, text);

    read = "stale";
    errno = 0;
    EXPECT_FALSE(FileReader::read(dir / "missing", read));
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(read, "stale");
    // The file is larger than the 1000 bytes allowed. That is a failure with the text untouched,
    // not a shortened result.
    EXPECT_FALSE(FileReader::read(dir / "big", read, 1000));
    EXPECT_EQ(errno, EFBIG);
    EXPECT_EQ(read, "stale");
    EXPECT_TRUE(FileReader::read("/proc/self/stat", read)) << "files the system sizes as 0";
    EXPECT_FALSE(read.empty());
    ASSERT_TRUE(AtomicFileWriter::write(dir / "empty", ""));
    // The text still holds the content read from /proc, so reading an empty file has to clear it
    // and still report success.
    EXPECT_TRUE(FileReader::read(dir / "empty", read));
    EXPECT_EQ(read, "");
}

}  // namespace
