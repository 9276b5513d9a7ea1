// The example program against the fake daemon: it changes the host name and prints what
// the daemon then holds.

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "FakeServiceTest.h"

// Runs the built example as a child process against the fake daemon and checks three things: its
// exit status, its whole standard output and the change the daemon received. The fixture stores a
// network document first, since the child's printout is built from what the daemon holds. The
// child gets this process's environment and its output comes back through a pipe.
extern char** environ;

using quessatest::compact;
using quessatest::parsed;

namespace {

struct ExampleRun {
    int status;
    std::string output;
};

ExampleRun runExample(const std::vector<std::string>& args) {
    std::vector<char*> argv{const_cast<char*>(QUESSA_HOSTNAME_EXAMPLE)};
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    int out[2];
    EXPECT_EQ(pipe(out), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    pid_t pid = -1;
    EXPECT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    // The parent must give up its own write end, or the read loop would never see the end of the
    // output.
    close(out[1]);
    ExampleRun run{-1, ""};
    char buffer[1024];
    ssize_t n;
    while ((n = read(out[0], buffer, sizeof buffer)) > 0) run.output.append(buffer, n);
    close(out[0]);
    int status = 0;
    // The child is reaped only after its output is drained, so a full pipe cannot leave both sides
    // waiting.
    waitpid(pid, &status, 0);
    // A child ended by a signal gives -1, which no exit status can equal.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

class HostnameExampleTest : public quessatest::FakeServiceTest {
protected:
    HostnameExampleTest() : FakeServiceTest({}) {}
    void SetUp() override {
        FakeServiceTest::SetUp();
        fake->setDocument(parsed(R"({"network": {
            "hostname": "cam-1",
            "networks": [
                {"interface": "eth0", "mode": "static", "enable": true, "onBoot": true,
                 "revision": "v4", "ip": "10.99.0.1", "subnet": "255.255.255.0",
                 "gateway": "10.99.0.254"},
                {"interface": "eth1", "mode": "dhcp", "enable": true, "onBoot": true,
                 "revision": "v4"}],
            "systemDns": {"mode": "dhcp", "servers": [], "search": []}}})"));
    }
};

TEST_F(HostnameExampleTest, ChangesTheHostNameAndPrintsTheConfiguration) {
    const ExampleRun run = runExample({"lobby-cam"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output,
              "hostname: lobby-cam\n"
              "eth0: static 10.99.0.1/255.255.255.0 via 10.99.0.254\n"
              "eth1: dhcp\n"
              "nameservers:\n"
              "search:\n");
    EXPECT_EQ(onlyChange(), R"({"network":{"data":{"hostname":"lobby-cam"}}})");
}

TEST_F(HostnameExampleTest, RefusedHostNameSendsNothing) {
    const ExampleRun run = runExample({"not a host name"});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.output, "");
    EXPECT_TRUE(fake->requests("updateConfig").empty());
    // Status 1 means that no name was given, while 2 above means that the name was refused.
    EXPECT_EQ(runExample({}).status, 1);
}

}  // namespace
