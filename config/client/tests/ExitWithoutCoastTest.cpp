// A client program that returns from main with its dispatch thread still busy: the thread
// ends before the library's own objects are destroyed, so it never reads one after its
// destruction (the sanitizers would report it, and the program would not end with 0).

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "ChildProcess.h"
#include "FakeServiceControl.h"

namespace {

using quessatest::FakeServiceControl;
using zqtest::ChildProcess;

constexpr int kTimeoutMs = 120000;

TEST(ExitWithoutCoast, AProgramMayReturnFromMainWhileNameOwnerChangesArrive) {
    std::optional<FakeServiceControl> daemon(std::in_place);
    ChildProcess client({QUESSA_EXITING_CLIENT}, true);
    client.launch();
    ASSERT_TRUE(client.waitForOutput("subscribed", 1, kTimeoutMs)) << client.errors();
    daemon->broadcast("hold");
    ASSERT_TRUE(client.waitForOutput("holding", 1, kTimeoutMs)) << client.errors();
    daemon.reset();  // frees the name for the client's own changes of owner
    ASSERT_TRUE(client.writeInput("go\n"));
    EXPECT_EQ(client.wait(kTimeoutMs), 0) << client.output() << client.errors();
    EXPECT_NE(client.output().find("returning"), std::string::npos) << client.errors();
}

}  // namespace
