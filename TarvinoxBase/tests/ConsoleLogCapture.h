#pragma once

#include <gtest/gtest.h>

#include <string>

#include "TarvinoxLog.h"

namespace sturmetest {

/// Points g_Log at the console only, at `level`, and captures standard output until
/// Text() is called; the log's settings are restored afterwards.
class ConsoleLogCapture {
public:
    explicit ConsoleLogCapture(unsigned int level)
        : _echo(g_Log._consoleEcho), _files(g_Log._fileLogging), _level(g_Log._level) {
        g_Log._consoleEcho = true;
        g_Log._fileLogging = false;
        g_Log._level = level;
        testing::internal::CaptureStdout();
        _capturing = true;
    }
    ~ConsoleLogCapture() {
        Text();
        g_Log._consoleEcho = _echo;
        g_Log._fileLogging = _files;
        g_Log._level = _level;
    }
    ConsoleLogCapture(const ConsoleLogCapture&) = delete;
    ConsoleLogCapture& operator=(const ConsoleLogCapture&) = delete;

    /// What was written so far; ends the capture.
    const std::string& Text() {
        if (_capturing) _text = testing::internal::GetCapturedStdout();
        _capturing = false;
        return _text;
    }

private:
    bool _echo;
    bool _files;
    unsigned int _level;
    bool _capturing = false;
    std::string _text;
};

}  // namespace sturmetest
