#pragma once

// A real program of the sandbox (rm, c_rehash, ...) caught in the middle of a run: a test
// kills the program that ran it at that very moment.

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "TestFiles.h"

namespace zqtest {

/// Puts a stand-in in place of the program at `path` while it lives. The stand-in runs the
/// real program; a run whose arguments hold `match` tells that it was reached and waits
/// until released, before the real program runs (Before) or after it (After). Any user
/// may run it: the daemon may run it as its own.
class HeldProgram {
public:
    enum class When { Before, After };

    HeldProgram(std::string path, const std::string& match, When when)
        : _path(std::move(path)), _real(_path + ".held"),
          _gate("/run/zq-held-" + std::filesystem::path(_path).filename().string() + "/") {
        namespace fs = std::filesystem;
        fs::remove_all(_gate);
        fs::create_directories(_gate);
        fs::permissions(_gate, fs::perms::all);
        fs::rename(_path, _real);
        const std::string wait = ": > " + _gate + "reached; while [ ! -e " + _gate +
                                 "release ]; do sleep 0.05; done";
        const std::string held = "case \"$*\" in *'" + match + "'*) held=1;; esac\n";
        writeFile(_path, "#!/bin/sh\n" + held +
                             (when == When::Before ? "[ -n \"$held\" ] && { " + wait + "; }\n" +
                                                         "exec " + _real + " \"$@\"\n"
                                                   : _real + " \"$@\"\nstatus=$?\n" +
                                                         "[ -n \"$held\" ] && { " + wait +
                                                         "; }\nexit $status\n"));
        fs::permissions(_path, fs::perms(0755));
    }
    ~HeldProgram() {
        release();
        std::filesystem::rename(_real, _path);
    }
    HeldProgram(const HeldProgram&) = delete;
    HeldProgram& operator=(const HeldProgram&) = delete;

    /// Waits (at most `timeoutMs`) until a run is held: whether one is.
    bool waitUntilHeld(int timeoutMs = 60000) const {
        for (int waited = 0; waited < timeoutMs && !exists(_gate + "reached"); waited += 50)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return exists(_gate + "reached");
    }
    /// Lets every held and later run go on.
    void release() const {
        std::filesystem::create_directories(_gate);
        writeFile(_gate + "release", "");
    }

private:
    std::string _path;
    std::string _real;
    std::string _gate;
};

}  // namespace zqtest
