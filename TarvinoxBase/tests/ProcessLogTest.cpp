/*
 * Checks that the library and the program around it share one log, g_Log, which the program
 * defines and the library merely refers to. Two tests look at this from inside the test program.
 * The last one starts a child program, waits for it to end, and then reads its error output and
 * its log file from the test directory.
 */
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>

#include "NetworkInfo.h"
#include "TarvinoxLog.h"
#include "TarvinoxURI.h"
#include "TestDirectory.h"
#include "TestFiles.h"

extern char** environ;

namespace {

using sturmetest::TestDirectory;
using zqtest::readFile;

TEST(ProcessLog, TheLibraryOnlyDeclaresTheLog) {
    // RTLD_NOLOAD gives a handle only if the library is already loaded, so nothing new is brought
    // in by the check.
    void* library = dlopen("libsturme.so.2", RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(library, nullptr) << "this program is linked with libsturme";
    EXPECT_EQ(dlsym(library, "g_Log"), nullptr) << "libsturme must not define its own g_Log";
    dlclose(library);
}

TEST(ProcessLog, EveryLoggableWritesThroughTheProgramsLog) {
    Tarvinox::NetworkInfo info;
    Tarvinox::TarvinoxURI uri;
    EXPECT_EQ(info._log, &g_Log);
    EXPECT_EQ(uri._log, &g_Log);
    EXPECT_EQ(uri._socketHost._log, &g_Log);
}

TEST(ProcessLog, ProgramWithItsOwnLogExitsCleanly) {
    TestDirectory dir;
    ASSERT_FALSE(dir.Path().empty());
    std::string child = STURME_PROCESS_LOG_CHILD;
    char* argv[] = {child.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's errors go to a file relative to the current folder, to be read once it has
    // ended.
    posix_spawn_file_actions_addopen(&actions, 2, "stderr.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, child.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ASSERT_EQ(spawned, 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);

    const std::string errors = readFile("stderr.txt");
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << errors;
    // Some sanitizers report a problem without changing the exit status, so the error text is
    // searched too.
    EXPECT_EQ(errors.find("Sanitizer"), std::string::npos) << errors;
    EXPECT_EQ(errors.find("runtime error"), std::string::npos) << errors;
    const std::string log = readFile("Tarvinox.log");
    EXPECT_NE(log.find("Error while setting IP ("), std::string::npos) << log;
    EXPECT_NE(log.find("TQ0000I child done"), std::string::npos) << log;
}

}  // namespace
