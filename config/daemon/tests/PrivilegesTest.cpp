// The daemon's effective user id: scopes that nest and restore, bus calls that always end
// as the service user, and threads that take root without taking it from each other.
// Changing the id needs root; elsewhere these tests are skipped.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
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

TEST_F(PrivilegesTest, ARootScopeOnAThreadOfItsOwnHandsTheServiceUserBack) {
    const Privileges::Scope service(kService);
    uid_t inside = kService;
    std::thread worker([&] {
        const Privileges::Scope root(kRoot);
        inside = geteuid();
    });
    worker.join();
    EXPECT_EQ(inside, kRoot);
    EXPECT_EQ(geteuid(), kService);
}

TEST_F(PrivilegesTest, ThreadsNeverLowerTheIdUnderEachOthersFeet) {
    const Privileges::Scope service(kService);
    std::atomic<bool> stop{false};
    std::atomic<int> workerLost{0};
    // A worker that keeps taking root for a moment, as the firmware upgrade does to delete
    // its image or to reboot, while the bus methods run.
    std::thread worker([&] {
        while (!stop) {
            {
                const Privileges::Scope root(kRoot);
                if (geteuid() != kRoot) ++workerLost;
            }
            std::this_thread::yield();
        }
    });
    int callLost = 0;
    for (int call = 0; call < 2000; ++call) {
        const Privileges::RootCall root;
        for (int check = 0; check < 5; ++check)
            if (geteuid() != kRoot) ++callLost;
    }
    stop = true;
    worker.join();
    EXPECT_EQ(callLost, 0);
    EXPECT_EQ(workerLost, 0);
    EXPECT_EQ(geteuid(), kService);
}

}  // namespace
