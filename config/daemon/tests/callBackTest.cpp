/*
 * Checks the process-wide hook holder: an empty hook throws when called, a second set replaces the
 * first, and a hook already fetched outlives its replacement. The tests share one instance, so
 * hooks set in one are still there in the next.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "callBack.h"

namespace {

// Holds only while nothing in the process has set a hook, so it has to run before the tests below,
// which never empty theirs again.
TEST(callBack, OneHolderWhoseHooksStartEmpty) {
    callBack* holder = callBack::Instance();
    EXPECT_EQ(holder, callBack::Instance());
    EXPECT_THROW(holder->getRebootDevicePointer()(), std::bad_function_call);
    EXPECT_THROW(holder->getBroadcastPointer()("x"), std::bad_function_call);
    EXPECT_THROW(holder->getInitializePointer()("x"), std::bad_function_call);
    EXPECT_THROW(holder->getResetConfigPointer()("x"), std::bad_function_call);
}

TEST(callBack, SettingAHookTwiceKeepsTheSecond) {
    callBack* holder = callBack::Instance();
    std::string seen;
    holder->setBroadcastPointer([&](std::string text) { seen = "first:" + text; });
    holder->setBroadcastPointer([&](std::string text) { seen = "second:" + text; });
    holder->getBroadcastPointer()("hello");
    // Both lambdas write to the same string, so a hook kept from the first set would show up as
    // "first:hello".
    EXPECT_EQ(seen, "second:hello");

    holder->setInitializePointer([&](std::string file) { seen = "init:" + file; });
    holder->getInitializePointer()("/tmp/x.json");
    EXPECT_EQ(seen, "init:/tmp/x.json");

    int reboots = 0;
    holder->setRebootDevicePointer([&] { ++reboots; });
    holder->getRebootDevicePointer()();
    EXPECT_EQ(reboots, 1);
}

TEST(callBack, AGetterReturnsAnIndependentCopy) {
    callBack* holder = callBack::Instance();
    holder->setResetConfigPointer([](std::string) { return 1; });
    const callBack::ResetHook taken = holder->getResetConfigPointer();
    holder->setResetConfigPointer([](std::string) { return 2; });
    // Fetched before the second set, this hook still gives 1, while a fresh get gives 2.
    EXPECT_EQ(taken(""), 1);
    EXPECT_EQ(holder->getResetConfigPointer()(""), 2);
}

}  // namespace
