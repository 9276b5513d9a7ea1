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
. "$(dirname "$0")/bench-common.sh"

bench_run "$bench_build/config/daemon/tests/corvane_bus_benchmark" "$@"
