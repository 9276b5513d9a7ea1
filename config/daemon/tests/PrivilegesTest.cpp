// The daemon's effective user id: scopes that nest and restore, and bus calls that always
// end as the service user. Changing the id needs root; elsewhere these tests are skipped.

#include <gtest/gtest.h>

#include <unistd.h>

#include "LogCapture.h"
#include "Privileges.h"
#include "ZqLogger.h"

namespace {

using zqtest::LogCapture;

constexpr uid_t kService = Privileges::SERVICE_USER;
constexpr uid_t kRoot = Privileges::ROOT;

class PrivilegesTest : public testing::Test {
protected:
    void SetUp() override {
        if (geteuid() != kRoot) GTEST_SKIP() << "changing the effective user id needs root";
    }
    void TearDown() override { EXPECT_EQ(geteuid(), kRoot); }
};

TEST_F(PrivilegesTest, ScopesNestAndRestoreTheIdTheyFound) {
    const Privileges::Scope service(kService);
    EXPECT_EQ(geteuid(), kService);
    {
        const Privileges::Scope root(kRoot);
        EXPECT_EQ(geteuid(), kRoot);
        {
            const Privileges::Scope nested(kRoot);
            EXPECT_EQ(geteuid(), kRoot);
        }
        EXPECT_EQ(geteuid(), kRoot);  // the caller keeps root
    }
    EXPECT_EQ(geteuid(), kService);
}

TEST_F(PrivilegesTest, ABusCallRunsAsRootAndEndsAsTheServiceUser) {
    const Privileges::Scope service(kService);
    {
        const Privileges::RootCall call;
        EXPECT_EQ(geteuid(), kRoot);
        {
            const Privileges::Scope initialisation(kRoot);
        }
        EXPECT_EQ(geteuid(), kRoot);
    }
    EXPECT_EQ(geteuid(), kService);
    // As a thread that rebooted and failed leaves it.
    ASSERT_TRUE(Privileges::become(kRoot));
    {
        const Privileges::RootCall call;
    }
    EXPECT_EQ(geteuid(), kService);
}

TEST_F(PrivilegesTest, ARefusedChangeIsLoggedAndChangesNothing) {
    const Privileges::Scope service(kService);
    LogCapture log("Corvane");
    EXPECT_FALSE(Privileges::become(1234));  // neither the real nor the saved id
    EXPECT_EQ(geteuid(), kService);
    ASSERT_EQ(LogCapture::lines().size(), 1u);
    EXPECT_EQ(LogCapture::lines()[0].level, ZQ_LOG_ERROR);
    EXPECT_EQ(LogCapture::lines()[0].text.rfind("Corvane cannot change its effective user id to 1234: ", 0),
              0u);
}

}  // namespace
