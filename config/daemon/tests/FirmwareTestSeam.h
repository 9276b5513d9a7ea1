#pragma once

// What only tests may do to the firmware upgrade: shorten the wait for SWUpdate's client
// library to end, so that a library that never ends is seen within a test's time.

#include <chrono>

#include "ExecHandler.h"

class FirmwareTestSeam {
public:
    FirmwareTestSeam() = delete;

    /// Sets the wait; for the moments no upgrade runs.
    static void setLibraryEndWait(std::chrono::seconds wait) { ExecHandler::libraryEndWait = wait; }
};
