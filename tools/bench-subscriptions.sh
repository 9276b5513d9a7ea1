#!/usr/bin/env bash
# Measures publication fan-out on the test device over loopback inside the test sandbox:
# 100 subscribed connections answering every "publish", one connection setting the
# parameter a bounded number of times. Prints sets per second and the latency from a set
# to each publication (p50 and p99, microseconds); the context above the figures names
# this project's build type. Builds without sanitizers first. Needs root.
#
#   tools/bench-subscriptions.sh [BENCHMARK OPTION...]
set -euo pipefail
. "$(dirname "$0")/bench-common.sh"

bench_run "$bench_build/TarvinoxProtocol/tests/services/pelstrom_subscription_benchmark" "$@"
