// For test programs of code that logs through g_Log: tests read the lines they check
// through a ConsoleLogCapture; everything else stays off the console and out of files.
#include <gtest/gtest.h>

#include "TarvinoxLog.h"

namespace {

class QuietLog : public testing::Environment {
public:
    void SetUp() override {
        g_Log._consoleEcho = false;
        g_Log._fileLogging = false;
    }
};

testing::Environment* const kQuietLog = testing::AddGlobalTestEnvironment(new QuietLog);

}  // namespace
