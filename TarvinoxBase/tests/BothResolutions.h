#pragma once

// Tests of paths resolved both ways FileRoot resolves them: by openat2 (the parameter false)
// and by the walk that stands in where the kernel has none (true). A fixture takes
// testing::WithParamInterface<bool> and a WalkOnlyWhile member; its suite is instantiated
// with testing::Bool() and ResolutionName. Header only.

#include <gtest/gtest.h>

#include <string>

#include "FileRoot.h"

namespace sturmetest {

/// FileRoot::WalkOnly(`walk`) while it lives; openat2 again afterwards.
class WalkOnlyWhile {
public:
    explicit WalkOnlyWhile(bool walk) { FileRoot::WalkOnly(walk); }
    ~WalkOnlyWhile() { FileRoot::WalkOnly(false); }
    WalkOnlyWhile(const WalkOnlyWhile&) = delete;
    WalkOnlyWhile& operator=(const WalkOnlyWhile&) = delete;
};

/// "Walk" or "OpenAt2", the name of a test's resolution.
inline std::string ResolutionName(const testing::TestParamInfo<bool>& info) {
    return info.param ? "Walk" : "OpenAt2";
}

}  // namespace sturmetest
