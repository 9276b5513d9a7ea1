/*
 * Lets one thread hold a mutex while the test thread waits without limit, and checks the reports
 * written during that wait. The same reports are looked for in captured standard output and in a
 * log file named after the waiting thread.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

#include "TestFiles.h"
#include "ZqMutex.h"

namespace {

using zqtest::readFile;

TEST(ZqMutexReport, UnlimitedWaitReportsEachPeriodAndThenSucceeds) {
    // With a period of 1000 ms the waiter, starting about 100 ms into a hold of 2500 ms, waits
    // some 2400 ms: reports fall due at 1 s and 2 s, but none at 3 s.
    zqMutexSetExcessiveWaitPeriod(1000);
    ZqMutex* mutex = zqMutexCreate();
    std::thread owner([&] {
        zqMutexLockDebug(mutex, ZQ_WAIT_FOREVER, "owner.cpp", 7, "ownerFunction", "held");
        std::this_thread::sleep_for(std::chrono::milliseconds(2500));
        zqMutexUnlock(mutex);
    });
    // Gives the owner time to take the mutex first; otherwise this thread would not have to wait.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));

    testing::internal::CaptureStdout();
    int rc = zqMutexLockDebug(mutex, ZQ_WAIT_FOREVER, "waiter.cpp", 42, "waiterFunction",
                              "report test");
    const std::string out = testing::internal::GetCapturedStdout();
    owner.join();
    ASSERT_EQ(rc, 0);
    zqMutexUnlock(mutex);
    zqMutexDestroy(mutex);
    zqMutexSetExcessiveWaitPeriod(0);

    EXPECT_NE(out.find(" zqMutexLock: Excessive wait (1s) for Mutex["), std::string::npos) << out;
    EXPECT_NE(out.find(" zqMutexLock: Excessive wait (2s) for Mutex["), std::string::npos) << out;
    EXPECT_EQ(out.find("Excessive wait (3s)"), std::string::npos) << out;
    EXPECT_NE(out.find("], File[waiter.cpp], Line[42], Func[waiterFunction], Desc[report test], "
                       "owner["),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("],oFunc[ownerFunction],oFile[owner.cpp],oLine[7]\n"), std::string::npos)
        << out;

    // The file name carries the kernel thread id of the waiter, which is the thread running this
    // test.
    const std::string path = "/var/log/mutexExcessiveWaitTid" +
                             std::to_string(static_cast<int>(syscall(SYS_gettid))) + ".log";
    const std::string file = readFile(path);
    EXPECT_NE(file.find("Excessive wait (2s)"), std::string::npos) << path;
    EXPECT_EQ(file.find("Excessive wait (1s)"), std::string::npos) << "the file is rewritten";
}

}  // namespace
