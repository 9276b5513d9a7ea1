#include <gtest/gtest.h>

#include <dlfcn.h>

#include "GlobalUtility.h"

namespace {

// This program carries the utility functions the way the daemon does: compiled in from
// karvo_objects and exported. A plug-in that links libkarvo, opened as the daemon opens
// sinks, must bind to the program's copy.
TEST(HostBinding, PluginBindsToTheProgramsCopy) {
    void* plugin = dlopen(KARVO_TEST_PLUGIN, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(plugin, nullptr) << dlerror();
    using Getter = void* (*)();
    auto bound = reinterpret_cast<Getter>(dlsym(plugin, "boundCheckPath"));
    ASSERT_NE(bound, nullptr) << dlerror();
    EXPECT_EQ(bound(), reinterpret_cast<void*>(&GlobalUtility::checkPath));
    EXPECT_TRUE(GlobalUtility::checkPath("/"));
}

}  // namespace
