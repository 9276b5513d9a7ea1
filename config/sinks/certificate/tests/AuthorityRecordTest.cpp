// The certificate sink's record of the authority files it installed, in a temp folder
// standing in for the store: what counts as installed, and that only recorded files are
// ever removed.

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

TEST_F(AuthorityRecordTest, WithoutARecordTheListedAuthoritiesCountAsInstalled) {
    const Json::Value listed = parseJson(R"([{"id": "root"}, {"id": "other"}, {"id": "../x"},
                                             {"name": "no id"}, "not an entry"])");
    EXPECT_EQ(record.installed(listed), (Ids{"root", "other"}));
    EXPECT_EQ(record.installed(Json::Value()), Ids{});
    // An older install's pass therefore finds nothing to remove.
    EXPECT_EQ(AuthorityRecord::unlisted(record.installed(listed), listed), Ids{});
}

TEST_F(AuthorityRecordTest, TheRecordNamesOnlyIdsThatMayNameAFile) {
    ASSERT_TRUE(record.write({"root", "cut-short", "../../etc/passwd", "", "a b"}));
    EXPECT_EQ(zqtest::readFile(dir / "record"), "cut-short\nroot\n");
    EXPECT_EQ(record.installed(parseJson(R"([{"id": "listed"}])")), (Ids{"cut-short", "root"}));
    // Lines that were edited in by hand are never taken as ids.
    zqtest::writeFile(dir / "record", "root\n../escape\n\nx/y\nok\n");
    EXPECT_EQ(record.installed(Json::Value()), (Ids{"root", "ok"}));
    record.forget();
    EXPECT_FALSE(fs::exists(dir / "record"));
    EXPECT_EQ(record.installed(parseJson(R"([{"id": "listed"}])")), Ids{"listed"});
    record.forget();  // nothing left to remove is no error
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
    fs::create_directories(file("stuck") + "/inside");  // a file that cannot be removed

    const Ids left = record.removeFiles({"cut", "gone-already", "stuck", "../outside", ".."});
    EXPECT_EQ(left, Ids{"stuck"});
    EXPECT_FALSE(fs::exists(file("cut")));
    for (const char* id : {"root", "system-ca"}) EXPECT_TRUE(fs::exists(file(id))) << id;
    EXPECT_TRUE(fs::exists(dir / "outside.pem"));
}

}  // namespace
