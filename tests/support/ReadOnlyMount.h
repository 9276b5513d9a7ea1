#pragma once

// A mount point of the sandbox (the bound /etc/json, say), or one file, made read-only for
// a while, so that a test sees what a program does when it cannot write there.

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "Program.h"

namespace zqtest {

/// Makes the folder `path`, a mount point of the sandbox, read-only while it lives.
class ReadOnlyMount {
public:
    explicit ReadOnlyMount(std::string path) : _path(std::move(path)) {
        const ProgramResult result = runProgram({"mount", "-o", "remount,bind,ro", _path});
        EXPECT_EQ(result.status, 0) << result.errors;
    }
    ~ReadOnlyMount() { runProgram({"mount", "-o", "remount,bind,rw", _path}); }
    ReadOnlyMount(const ReadOnlyMount&) = delete;
    ReadOnlyMount& operator=(const ReadOnlyMount&) = delete;

private:
    std::string _path;
};

/// Binds the file `path` read-only onto itself while it lives: it reads as before, but
/// cannot be replaced or written, while its folder stays writable.
class PinnedFile {
public:
    explicit PinnedFile(std::string path) : _path(std::move(path)) {
        ProgramResult result = runProgram({"mount", "--bind", _path, _path});
        EXPECT_EQ(result.status, 0) << result.errors;
        result = runProgram({"mount", "-o", "remount,bind,ro", _path});
        EXPECT_EQ(result.status, 0) << result.errors;
    }
    ~PinnedFile() { runProgram({"umount", _path}); }
    PinnedFile(const PinnedFile&) = delete;
    PinnedFile& operator=(const PinnedFile&) = delete;

private:
    std::string _path;
};

}  // namespace zqtest
