#!/usr/bin/env bash
# Measures the round trips of the configuration daemon's bus methods (getVersion, get and
# updateConfig on the test sink) and the client library's refresh and one-key change of a
# domain object on a real system bus inside the test sandbox, and prints each as a multiple
# of getVersion's. The client library logs only its warnings and errors here, and the
# context above the figures names this project's build type (libbenchmark's "Library was
# built as DEBUG" is about Debian's package). Builds without sanitizers first. Needs root.
#
#   tools/bench-bus.sh [BENCHMARK OPTION...]    e.g. --benchmark_min_time=2
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)

"$top/tools/deps.sh"

build="$top/build-bench"
cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
# Everything: the sandbox installs the whole build.
cmake --build "$build" -j "$(nproc)"
"$top/tests/system/sandbox" --build "$build" -- \
    "$build/config/daemon/tests/corvane_bus_benchmark" "$@"
