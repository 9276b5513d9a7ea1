// The certificate sink's record of the authority files it installed, in a temp folder
// standing in for the store: what counts as installed, what lies under an id's name, and
// that only recorded regular files are ever removed.

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <json/json.h>

#include "AuthorityRecord.h"
#include "ParseJson.h"
#include "TempDir.h"
#include "TestFiles.h"

namespace {

namespace fs = std::filesystem;
using Ids = std::set<std::string>;
using zqtest::parseJson;
using zqtest::TempDir;

class AuthorityRecordTest : public testing::Test {
protected:
    AuthorityRecordTest() : record(dir / "record", store()) {}
    std::string store() const {
        fs::create_directories(dir / "store");
        return dir / "store/";
    }
    std::string file(const std::string& id) const { return dir / ("store/" + id + ".pem"); }

    TempDir dir;
    AuthorityRecord record;
};

// Without a record the sink cannot tell its files from the system's: none counts as its
// own, whatever the stored list names.
TEST_F(AuthorityRecordTest, WithoutARecordNothingCountsAsInstalled) {
    Ids ids = {"stale"};
    EXPECT_TRUE(record.read(ids));
    EXPECT_EQ(ids, Ids{});
    // A record that cannot be read is no empty record.
    fs::create_directories(dir / "record");
    ids = {"kept"};
    EXPECT_FALSE(record.read(ids));
    EXPECT_EQ(ids, Ids{"kept"});
}

// Ids the record names after a read.
Ids recordedIds(const AuthorityRecord& record) {
    Ids ids;
    EXPECT_TRUE(record.read(ids));
    return ids;
}

TEST_F(AuthorityRecordTest, TheRecordNamesOnlyIdsThatMayNameAFile) {
    ASSERT_TRUE(record.write({"root", "cut-short", "../../etc/passwd", "", "a b"}));
    EXPECT_EQ(zqtest::readFile(dir / "record"), "cut-short\nroot\n");
    EXPECT_EQ(recordedIds(record), (Ids{"cut-short", "root"}));
    // Lines that were edited in by hand are never taken as ids.
    zqtest::writeFile(dir / "record", "root\n../escape\n\nx/y\nok\n");
    EXPECT_EQ(recordedIds(record), (Ids{"root", "ok"}));
    record.forget();
    EXPECT_FALSE(fs::exists(dir / "record"));
    EXPECT_EQ(recordedIds(record), Ids{});
    record.forget();  // nothing left to remove is no error
}

TEST_F(AuthorityRecordTest, ASlotTellsWhatTheStoreHoldsUnderAnIdsName) {
    zqtest::writeFile(file("plain"), "plain");
    zqtest::writeFile(dir / "elsewhere.crt", "elsewhere");
    fs::create_symlink(dir / "elsewhere.crt", file("linked"));
    fs::create_symlink(dir / "missing.crt", file("dangling"));
    fs::create_directories(file("folder"));
    using Slot = AuthorityRecord::Slot;
    EXPECT_EQ(record.slot("free"), Slot::Free);
    EXPECT_EQ(record.slot("plain"), Slot::File);
    for (const char* id : {"linked", "dangling", "folder"})
        EXPECT_EQ(record.slot(id), Slot::Foreign) << id;
}

TEST_F(AuthorityRecordTest, UnlistedAreTheInstalledIdsTheListDoesNotHold) {
    struct Case {
        Ids installed;
        const char* listed;
        Ids unlisted;
    };
    for (const Case& c : std::vector<Case>{
             {{"root", "cut"}, R"([{"id": "root"}])", {"cut"}},
             {{"root", "cut"}, R"([])", {"root", "cut"}},
             {{"root"}, R"([{"id": "root"}, {"id": "new"}])", {}},
             {{}, R"([{"id": "root"}])", {}},
             {{"root"}, R"(null)", {"root"}},
         }) {
        SCOPED_TRACE(c.listed);
        EXPECT_EQ(AuthorityRecord::unlisted(c.installed, parseJson(c.listed)), c.unlisted);
    }
}

TEST_F(AuthorityRecordTest, RemovingTakesOnlyTheNamedFilesOfTheStore) {
    for (const char* id : {"cut", "root", "system-ca"}) zqtest::writeFile(file(id), id);
    zqtest::writeFile(dir / "outside.pem", "outside");
    fs::create_directories(file("folder") + "/inside");

    // A link that took the name of a recorded file: neither it nor its target goes.
    zqtest::writeFile(dir / "target.crt", "target");
    fs::create_symlink(dir / "target.crt", file("linked"));

    // A folder or a link under a recorded name is no longer the sink's: left alone, and
    // not reported as left to remove.
    const Ids left =
        record.removeFiles({"cut", "gone-already", "folder", "linked", "../outside", ".."});
    EXPECT_EQ(left, Ids{});
    EXPECT_TRUE(fs::is_directory(file("folder") + "/inside"));
    EXPECT_FALSE(fs::exists(file("cut")));
    for (const char* id : {"root", "system-ca"}) EXPECT_TRUE(fs::exists(file(id))) << id;
    EXPECT_TRUE(fs::exists(dir / "outside.pem"));
    EXPECT_TRUE(fs::is_symlink(file("linked")));
    EXPECT_EQ(zqtest::readFile(dir / "target.crt"), "target");
}

}  // namespace
