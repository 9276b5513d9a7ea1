#pragma once

// For benchmark programs: names this project's build type in the context the benchmark
// prints before its figures, beside libbenchmark's note on how the library itself was
// built (Debian's package says "Library was built as DEBUG"; that is about the package,
// not about the code measured). ZQ_BUILD_TYPE comes from the program's CMakeLists.

#include <benchmark/benchmark.h>

namespace zqtest {

inline void addBuildTypeContext() {
    benchmark::AddCustomContext("project build type", ZQ_BUILD_TYPE);
}

}  // namespace zqtest
