#!/usr/bin/env bash
# Measures protocol line round trips through the line server (transport, packet
# dispatcher and one folder-lookup service) and through the test device (the whole runtime
# with its parameter access service) over loopback inside the test sandbox: get and set on
# one connection one at a time, and on 50 connections with 8 requests in flight on each.
# Prints requests per second, then the median and 99th percentile latency in
# microseconds, each figure named after its server; the context above the figures names
# this project's build type. Builds without sanitizers first. Needs root.
#
#   tools/bench-lines.sh [BENCHMARK OPTION...]    e.g. --benchmark_min_time=2
set -euo pipefail
. "$(dirname "$0")/bench-common.sh"

bench_run "$bench_build/TarvinoxProtocol/tests/dispatcher/pelstrom_lines_benchmark" "$@"
