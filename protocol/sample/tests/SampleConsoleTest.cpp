/*
 * Runs the console on string streams and compares its result and the prompts it wrote.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "SampleConsole.h"

namespace {

TEST(SampleConsoleTest, PromptsForEachLineUntilExitOrTheEndOfInput) {
    const struct {
        const char* input;
        bool exit;
        // One colon per read: "status\n" takes two, the second finding the end of input. A last
        // "exit" without line feed still counts.
        const char* prompts;
    } cases[] = {
        {"exit\n", true, ":"},
        {"status\n\nexit\nlater\n", true, ":::"},
        {"exit", true, ":"},
        {"", false, ":"},
        {"status\n", false, "::"},
        {"exit \nEXIT\n exit\n", false, "::::"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        std::istringstream in(c.input);
        std::ostringstream out;
        EXPECT_EQ(SampleConsole::ReadUntilExit(in, out), c.exit);
        EXPECT_EQ(out.str(), c.prompts);
    }
}

}  // namespace
