#pragma once

#include <string>

#include "ConsoleLogCapture.h"

namespace brendiqtest {

/// Runs `action` with g_Log at `level` on the console and returns the lines it wrote.
/// Checks go after it, so that their own messages are not captured.
template <typename Action>
std::string LogOf(unsigned int level, Action&& action) {
    sturmetest::ConsoleLogCapture capture(level);
    action();
    return capture.Text();
}

}  // namespace brendiqtest
