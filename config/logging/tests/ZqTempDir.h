#pragma once

// A fresh temporary directory for each test, removed with everything in it afterwards.

#include <gtest/gtest.h>

#include <string>

#include "TempDir.h"

class TempDirTest : public testing::Test {
protected:
    /// The temp dir, or a path inside it.
    std::string path(const std::string& name = "") const {
        return name.empty() ? _dir.path() : _dir / name;
    }

private:
    zqtest::TempDir _dir;
};
