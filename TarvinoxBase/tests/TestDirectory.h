#pragma once

#include <climits>
#include <string>
#include <unistd.h>

#include "TempDir.h"

namespace sturmetest {

/// A fresh temp folder made the current directory for the object's life (the log writer
/// keeps its pre-start file in the current directory). Removed with its content afterwards.
class TestDirectory {
public:
    TestDirectory() {
        char previous[PATH_MAX];
        if (getcwd(previous, sizeof previous) != nullptr) _previous = previous;
        _entered = chdir(_dir.path().c_str()) == 0;
    }
    ~TestDirectory() {
        if (_previous.empty()) return;
        const bool back = chdir(_previous.c_str()) == 0;
        (void)back;  // nothing to do about it; the folder goes all the same
    }
    TestDirectory(const TestDirectory&) = delete;
    TestDirectory& operator=(const TestDirectory&) = delete;

    /// The folder, or the empty text when it could not be made the current directory.
    const std::string& Path() const {
        static const std::string none;
        return _entered ? _dir.path() : none;
    }

private:
    std::string _previous;
    zqtest::TempDir _dir;
    bool _entered = false;
};

}  // namespace sturmetest
